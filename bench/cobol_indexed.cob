       IDENTIFICATION DIVISION.
       PROGRAM-ID. IDXFILE.
      * One indexed file of 27-byte records keyed by their first two
      * bytes, worked by the benchmark's driver: C creates the file
      * anew, O opens it, W writes the record, R reads the record of
      * the key in the record, X closes. The file status comes back in
      * L-STATUS.
       ENVIRONMENT DIVISION.
       INPUT-OUTPUT SECTION.
       FILE-CONTROL.
           SELECT EXPENSE ASSIGN TO DYNAMIC WS-PATH
               ORGANIZATION IS INDEXED
               ACCESS MODE IS DYNAMIC
               RECORD KEY IS EXP-CODE
               FILE STATUS IS WS-STATUS.
       DATA DIVISION.
       FILE SECTION.
       FD  EXPENSE.
       01  EXP-RECORD.
           05 EXP-CODE PIC XX.
           05 EXP-DESC PIC X(25).
       WORKING-STORAGE SECTION.
       01  WS-PATH   PIC X(256).
       01  WS-STATUS PIC XX.
       LINKAGE SECTION.
       01  L-OP      PIC X.
       01  L-PATH    PIC X(256).
       01  L-RECORD  PIC X(27).
       01  L-STATUS  PIC XX.
       PROCEDURE DIVISION USING L-OP L-PATH L-RECORD L-STATUS.
           EVALUATE L-OP
               WHEN "C"
                   MOVE L-PATH TO WS-PATH
                   OPEN OUTPUT EXPENSE
               WHEN "O"
                   MOVE L-PATH TO WS-PATH
                   OPEN I-O EXPENSE
               WHEN "W"
                   WRITE EXP-RECORD FROM L-RECORD
               WHEN "R"
                   MOVE L-RECORD(1:2) TO EXP-CODE
                   READ EXPENSE INTO L-RECORD KEY IS EXP-CODE
               WHEN "X"
                   CLOSE EXPENSE
           END-EVALUATE
           MOVE WS-STATUS TO L-STATUS
           GOBACK.
