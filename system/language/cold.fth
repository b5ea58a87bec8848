( The error path and the cold start, laid last since they reach into  )
( every layer below, then the links that the build could not make     )
( earlier: the vectors, and the entry code's jump into RESET.         )

( A division by zero, or a quotient that does not fit, traps to the   )
( processor's divide error. The system takes that error over, so that )
( it aborts like any other error and changed blocks are not lost.     )
HEADLESS : DIVISION-OVERFLOW ( -- ) -1 ABORT" division overflow" ;
HEADLESS CODE DIVIDE-TRAP ( -- )
   STI,  CLD,  CS PUSH,  DS POP,
   ' DIVISION-OVERFLOW #, AX MOV,  AX JMP,
END-CODE
HEADLESS : OUR-DIVIDE? ( -- f ) 0 0 L@ ['] DIVIDE-TRAP =  0 2 L@ CS@ =  AND ;
( DOS's handler is kept for leaving, but only the first time: a       )
( second cold start must not keep the system's own.                   )
HEADLESS : TAKE-DIVIDE ( -- )
   OUR-DIVIDE? NOT IF 0 0 L@ DOS-DIVIDE !  0 2 L@ DOS-DIVIDE 2 + ! THEN
   ['] DIVIDE-TRAP 0 0 L!  CS@ 0 2 L! ;

( A break, the PC's Control+Break, comes as interrupt 1Bh between any )
( two instructions, wherever the running word has left the registers: )
( the path out sets DS, SS and both stacks itself. A held break only  )
( leaves word that it came. A break while the prompt waits for a line )
( drops the line and gives the prompt again, with the stack the line  )
( found; any other break is an error.                                 )
HEADLESS : BREAK-ABORT ( -- ) -1 ABORT" break" ;
HEADLESS CODE BREAK-TRAP ( -- )
   AX PUSH,  CS: BREAK-HOLD ) AX MOV,  AX AX OR,
   0=, NOT, IF,  2 #, AX MOV,  CS: AX BREAK-HOLD ) MOV,  AX POP,  IRET,  THEN,
   AX POP,  CLD,  CS PUSH,  DS POP,  CS PUSH,  AX POP,  STACK-SEGMENT #, AX ADD,
   PROMPT-DEPTH ) CX MOV,  ' QUIT #, DX MOV,
   CX CX OR,  0=, IF,  1 #, CX MOV,  ' BREAK-ABORT #, DX MOV,  THEN,
   1 #, CX SHL,  CX NEG,  S0 #, CX ADD,
   AX SS MOV,  CX SP MOV,  BX POP,  R0 #, BP MOV,  STI,
   DX AX MOV,  AX JMP,
END-CODE
HEADLESS : OUR-BREAK? ( -- f ) 0 $6C L@ ['] BREAK-TRAP =  0 $6E L@ CS@ =  AND ;
HEADLESS : TAKE-BREAK ( -- )
   OUR-BREAK? NOT IF 0 $6C L@ DOS-BREAK !  0 $6E L@ DOS-BREAK 2 + ! THEN
   ['] BREAK-TRAP CS@ $1B SET-VECTOR ;

( The report is the word parsed last, a blank and the message, which  )
( lies under the return point into the runtime of ABORT". Only the    )
( number of a block being interpreted stays on the stack.             )
: (ABORT ( -- )
   ['] DEFAULT-EMIT 1+ @ ['] EMIT 1+ !
   0 FBLK !  FIBH @ FCLOSE  0 FIBH !
   HERE TYPE$ SPACE  POP DROP POP TYPE$
   SP!  BLK @ ?DUP 0= IF SP! THEN  QUIT ;
( Loading replaces its second step with closing every file it has     )
( open, at any depth.                                                  )
' NEW-(ABORT IS ABORT

: (BOOT ( -- )
   CR ." Vorne Forth 1.0 for the 8086" CR
   OPEN-FILES .FILES  CR ." hi" QUIT ;
DEFER BOOT ( -- )  ' (BOOT IS BOOT

( The dictionary and everything compiled before saving are kept as    )
( they are; the buffers and the interpreter's state start afresh.     )
( TIB sits right below the lowest block buffer, FIB below TIB.        )
: RESET ( -- )
   NB BUF-ADDR 256 - DUP TIB ! 258 - FIB !
   HEADERS ON  H/LESS OFF  0 >IN !  0 dA !  DECIMAL
   0 0 AT  AT@ 256 U/ ATTR !  CLS
   EMPTY-BUFFERS  FORTH  TAKE-DIVIDE  LOADING-RESET  TAKE-BREAK  BOOT ;

' BLOCK IS SOURCE-BLOCK
' RESET COLD-START 1+ !

( What the saver, loaded at the second stage, must know of the entry  )
( code: where the stack-segment distance is kept, the distance a      )
( saved system starts with, and the data stack's empty pointer.       )
STACK-SET 2 - CONSTANT STACK-DISTANCE ( -- a )
STACK-SEGMENT CONSTANT STACK-PARAGRAPHS ( -- n )
S0 CONSTANT EMPTY-SP ( -- a )
