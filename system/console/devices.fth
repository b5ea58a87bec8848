( The console devices: the BIOS video services on page 0, the DOS     )
( keyboard, and the deferred vectors every screen and keyboard word   )
( goes through, so that a program can re-point any of them with IS.   )

HEX

( Teletype output; the BIOS wraps, scrolls and handles 7, 8, 10 and   )
( 13. The high byte of c gives the page and colour, 0 for a plain     )
( character. Some BIOSes lose BP and SI while scrolling: both are     )
( kept.                                                               )
CODE (EMIT ( c -- )
   BX AX MOV,  AH BL MOV,  0E #, AH MOV,
   SI PUSH,  BP PUSH,  10 INT,  BP POP,  SI POP,
   BX POP,  NXT,
END-CODE
CODE (AT ( row col -- )
   BX DX MOV,  AX POP,  AL DH MOV,  BH BH XOR,  2 #, AH MOV,  10 INT,
   BX POP,  NXT,
END-CODE
CODE (CUR@ ( -- row col )
   BX PUSH,  3 #, AH MOV,  BH BH XOR,  10 INT,
   DH AL MOV,  AH AH XOR,  AX PUSH,  DL BL MOV,  BH BH XOR,  NXT,
END-CODE
( The character under the cursor, its attribute in the high byte.     )
CODE AT@ ( -- x )
   BX PUSH,  8 #, AH MOV,  BH BH XOR,  10 INT,  AX BX MOV,  NXT,
END-CODE
( Blanks in the attribute and on the page that ATTR holds; the cursor )
( stays where it is.                                                  )
CODE .ATTR ( n -- )
   BX CX MOV,  ATTR ) BX MOV,  0920 #, AX MOV,  10 INT,  BX POP,  NXT,
END-CODE

( One byte from the keyboard, without echo and without Control-C.     )
CODE (KEY ( -- c )
   BX PUSH,  7 #, AH MOV,  21 INT,  AH AH XOR,  AX BX MOV,  NXT,
END-CODE
CODE (KEY? ( -- f )
   BX PUSH,  0B #, AH MOV,  21 INT,  CBW,  AX BX MOV,  NXT,
END-CODE

( DOS with four registers from the stack, DX deepest and AX on top.   )
( The flag is -1 when DOS set the carry: AX then holds the error.     )
CODE DOS ( dx cx bx ax -- ax' f )
   BX AX MOV,  BX POP,  CX POP,  DX POP,
   SI PUSH,  BP PUSH,  21 INT,  BP POP,  SI POP,
   AX PUSH,  BX BX SBB,  NXT,
END-CODE
CODE DOS2 ( dx cx bx ax -- dx' ax' f )
   BX AX MOV,  BX POP,  CX POP,  DX POP,
   SI PUSH,  BP PUSH,  21 INT,  BP POP,  SI POP,
   DX PUSH,  AX PUSH,  BX BX SBB,  NXT,
END-CODE
DECIMAL

DEFER EMIT ( c -- )  ' (EMIT IS EMIT
( The console output to go back to after output was redirected.       )
DEFER DEFAULT-EMIT ( c -- )  ' (EMIT IS DEFAULT-EMIT
: (CR ( -- ) 13 EMIT 10 EMIT ;
DEFER CR ( -- )  ' (CR IS CR
DEFER AT ( row col -- )  ' (AT IS AT
DEFER CUR@ ( -- row col )  ' (CUR@ IS CUR@
: (CLS ( -- ) 0 0 AT 2000 .ATTR ;
DEFER CLS ( -- )  ' (CLS IS CLS

( A key without a character comes as 0 and its scan code: it reads    )
( as 128 plus the scan code.                                          )
: (ONEKEY ( -- c ) (KEY ?DUP IF EXIT THEN (KEY 128 OR ;
DEFER KEY ( -- c )  ' (ONEKEY IS KEY
DEFER KEY? ( -- f )  ' (KEY? IS KEY?

( The interpreter loop; the loop itself comes with the interpreter.   )
DEFER QUIT ( -- )

( A key pauses long output, the next key resumes it; Escape at either )
( point drops the listing and goes back to the interpreter.           )
HEADLESS : ?ESCAPE ( c -- ) 27 = IF SP! QUIT THEN ;
: ?SCROLL ( -- ) KEY? IF KEY ?ESCAPE BEGIN KEY? UNTIL KEY ?ESCAPE THEN ;

( The divide error belongs to the system while it runs; DOS gets its  )
( own handler back when the system leaves. Offset, then segment.      )
HEADLESS CREATE DOS-DIVIDE ( -- a )  0 , 0 ,
HEADLESS : RESTORE-DIVIDE ( -- ) DOS-DIVIDE @ 0 0 L!  DOS-DIVIDE 2 + @ 0 2 L! ;

( The break interrupt, 1Bh, likewise. A break may come at any time,  )
( so its vector is set with interrupts held off: no break finds it    )
( half written.                                                       )
HEADLESS CREATE DOS-BREAK ( -- a )  0 , 0 ,
HEADLESS CODE SET-VECTOR ( off seg n -- )
   1 #, BX SHL,  1 #, BX SHL,  AX POP,  CX POP,
   DS PUSH,  DX DX XOR,  DX DS MOV,
   PUSHF,  CLI,  CX 0 [BX] MOV,  AX 2 [BX] MOV,  POPF,
   DS POP,  BX POP,  NXT,
END-CODE
HEADLESS : RESTORE-BREAK ( -- ) DOS-BREAK @ DOS-BREAK 2 + @ $1B SET-VECTOR ;

( A few steps must not be left half done, such as writing out a       )
( changed block buffer that is already marked empty. Breaks are held  )
( over them: BREAK-HOLD is 0 when breaks are taken, 1 while they are  )
( held, 2 when one came meanwhile, which is then raised again.        )
HEADLESS CREATE BREAK-HOLD ( -- a ) 0 ,
HEADLESS CODE RAISE-BREAK ( -- )  $1B INT,  NXT,  END-CODE
HEADLESS : HOLD-BREAKS ( -- ) 1 BREAK-HOLD ! ;
HEADLESS : ALLOW-BREAKS ( -- ) BREAK-HOLD @ 2 = BREAK-HOLD OFF IF RAISE-BREAK THEN ;

( Cursor to the bottom line, then back to DOS with a return code, 0   )
( for BYE unless it lost a change.                                    )
HEADLESS : (LEAVE ( code -- )
   RESTORE-DIVIDE RESTORE-BREAK 24 0 (AT PUSH 0 0 0 POP $4C00 OR DOS ;
: (BYE ( -- ) 0 (LEAVE ;
