/* Get Equal on GnuCOBOL's indexed files, to set beside record_bench's
 * GetEqual/Call/1213: the same 1,213 records of 27 bytes keyed by a
 * two-character code, every key read once a pass in a shuffled order, each
 * read one CALL of a COBOL module (cobol_indexed.cob) doing READ ... KEY IS.
 * Prints the mean time of a pass, in ms, over passes for at least half a
 * second, once per repetition (argument 1, default 5), and their median. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <libcob.h>

int IDXFILE(char* op, char* path, char* record, char* status);

enum { RECORDS = 1213, RECORD_LENGTH = 27 };

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static int by_value(const void* a, const void* b) {
    const double x = *(const double*)a, y = *(const double*)b;
    return (x > y) - (x < y);
}

int main(int argc, char** argv) {
    const int repetitions = argc > 1 ? atoi(argv[1]) : 5;
    const char* alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    char path[256], record[RECORD_LENGTH], status[2];
    char keys[RECORDS][2];
    double times[64];
    cob_init(0, NULL);
    memset(path, ' ', sizeof path);
    snprintf(path, sizeof path, "/tmp/exptypes-cobol-bench-%ld.idx", (long)getpid());
    path[strlen(path)] = ' ';

    IDXFILE("C", path, record, status);
    for (int i = 0; i < RECORDS; ++i) {
        memset(record, ' ', sizeof record);
        record[0] = keys[i][0] = alphabet[i / 36];
        record[1] = keys[i][1] = alphabet[i % 36];
        char text[32];
        const int n = snprintf(text, sizeof text, "Despesa %d", i);
        memcpy(record + 2, text, (size_t)n);
        IDXFILE("W", path, record, status);
        if (memcmp(status, "00", 2) != 0) return fprintf(stderr, "write: %.2s\n", status), 1;
    }
    IDXFILE("X", path, record, status);
    IDXFILE("O", path, record, status);
    if (memcmp(status, "00", 2) != 0) return fprintf(stderr, "open: %.2s\n", status), 1;
    srand(12345);
    for (int i = RECORDS - 1; i > 0; --i) {
        const int j = rand() % (i + 1);
        char t[2] = {keys[i][0], keys[i][1]};
        memcpy(keys[i], keys[j], 2);
        memcpy(keys[j], t, 2);
    }

    if (repetitions < 1 || repetitions > 64) return 1;
    for (int r = 0; r < repetitions; ++r) {
        long passes = 0;
        const double start = now();
        double elapsed = 0;
        do {
            for (int i = 0; i < RECORDS; ++i) {
                record[0] = keys[i][0];
                record[1] = keys[i][1];
                IDXFILE("R", path, record, status);
                if (memcmp(status, "00", 2) != 0) return fprintf(stderr, "read: %.2s\n", status), 1;
            }
            ++passes;
        } while ((elapsed = now() - start) < 0.5);
        times[r] = elapsed * 1000 / (double)passes;
        printf("GetEqual/Cobol/1213  %.3f ms a pass (%ld passes)\n", times[r], passes);
    }
    IDXFILE("X", path, record, status);
    path[strcspn(path, " ")] = '\0';
    remove(path);
    qsort(times, (size_t)repetitions, sizeof times[0], by_value);
    printf("GetEqual/Cobol/1213  median %.3f ms\n", times[repetitions / 2]);
    return 0;
}
