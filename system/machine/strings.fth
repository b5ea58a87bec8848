( Block moves, fills, compares and scans: one repeated string         )
( instruction each, over the dictionary segment. Counts are unsigned  )
( and a count of 0 touches nothing. SI is the instruction pointer, so )
( it is kept in DX while a word borrows it.                           )

CODE CMOVE ( src dst n -- )
   BX CX MOV,  DI POP,  AX POP,  SI DX MOV,  AX SI MOV,
   DS PUSH,  ES POP,  CLD,  REP,  AL MOVS,
   DX SI MOV,  BX POP,  NXT,
END-CODE
( Highest byte first, for a destination above the source.             )
CODE CMOVE> ( src dst n -- )
   BX CX MOV,  DI POP,  AX POP,  SI DX MOV,  AX SI MOV,
   DS PUSH,  ES POP,  CX SI ADD,  SI DEC,  CX DI ADD,  DI DEC,
   STD,  REP,  AL MOVS,  CLD,
   DX SI MOV,  BX POP,  NXT,
END-CODE
CODE FILL ( a n c -- )
   BX AX MOV,  CX POP,  DI POP,
   DS PUSH,  ES POP,  CLD,  REP,  AL STOS,
   BX POP,  NXT,
END-CODE
( Unsigned bytes: 0 for equal, else the order of the first pair that  )
( differs, from the carry of the last compare.                        )
CODE COMP ( a1 a2 n -- r )
   BX CX MOV,  DI POP,  AX POP,  SI DX MOV,  AX SI MOV,
   DS PUSH,  ES POP,  BX BX XOR,
   CXNZ, IF,
      REPZ,  AL CMPS,
      0=, NOT, IF,
         -1 #, BX MOV,  CS, NOT, IF,  1 #, BX MOV,  THEN,
      THEN,
   THEN,
   DX SI MOV,  NXT,
END-CODE

( A scan that stops early has gone one byte past the place.           )
CODE -LEADING= ( a n c -- a' n' )
   BX AX MOV,  CX POP,  DI POP,  DS PUSH,  ES POP,
   CXNZ, IF,
      REPZ,  AL SCAS,
      0=, NOT, IF,  DI DEC,  CX INC,  THEN,
   THEN,
   DI PUSH,  CX BX MOV,  NXT,
END-CODE
CODE -LEADING<> ( a n c -- a' n' )
   BX AX MOV,  CX POP,  DI POP,  DS PUSH,  ES POP,
   CXNZ, IF,
      REPNZ,  AL SCAS,
      0=, IF,  DI DEC,  CX INC,  THEN,
   THEN,
   DI PUSH,  CX BX MOV,  NXT,
END-CODE
