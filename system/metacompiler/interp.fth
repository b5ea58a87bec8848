( The words of the kernel's source outside definitions. Each does at  )
( build time what the system does, on the target: HERE is the         )
( target's, and so are the stores and the defining words. Inside      )
( these definitions every name is the system's own.                   )

META-WORDS DEFINITIONS
: HEX ( -- ) HEX ;
: DECIMAL ( -- ) DECIMAL ;
: HERE ( -- a ) THERE ;
( Pins the fixed layout.                                              )
: HERE= ( a -- ) THERE = NOT ABORT" finds HERE elsewhere" ;
: , ( x -- ) T, ;
: C, ( c -- ) TC, ;
( Zero bytes, or space given back, never below the image's start.     )
: ALLOT ( n -- )
   DUP 0< IF
      DUP NEGATE THERE 256 - SWAP U< ABORT" would move HERE below the image"
      T-H +! EXIT THEN
   FOR 0 TC, NEXT ;
: ! ( x a -- ) T! ;
: C! ( c a -- ) TC! ;
: @ ( a -- x ) T@ ;
: C@ ( a -- c ) TC@ ;
: + ( n1 n2 -- n3 ) + ;
: - ( n1 n2 -- n3 ) - ;
: * ( n1 n2 -- n3 ) * ;
: / ( n1 n2 -- n3 ) / ;
: AND ( x1 x2 -- x3 ) AND ;
: OR ( x1 x2 -- x3 ) OR ;
: XOR ( x1 x2 -- x3 ) XOR ;
: NEGATE ( n -- -n ) NEGATE ;
: 1+ ( n -- n' ) 1+ ;
: 1- ( n -- n' ) 1- ;
: 2* ( x -- x' ) 2* ;
: DUP ( x -- x x ) DUP ;
: DROP ( x -- ) DROP ;
: SWAP ( x1 x2 -- x2 x1 ) SWAP ;
: OVER ( x1 x2 -- x1 x2 x1 ) OVER ;
: ' ( -- cfa ) NAME-PARSED TICKED ABORT" ?" ;
: FORTH ( -- ) T-FORTH T-CURRENT ! ;
: COMPILER ( -- ) T-COMPILER T-CURRENT ! ;

( The oldest header of both vocabularies: view 0, link 0, no name.    )
: NULL-HEADER ( -- )
   ?CLOSED  HEADLESS-NEXT @ ABORT" comes after HEADLESS: the null word has a header"
   T-FORTH @ T-COMPILER @ OR ABORT" must come before every other header"
   0 T,  THERE DUP T-FORTH ! T-COMPILER !  0 T,  0 TC,
   NO-NAME FORTH-NAME KIND-CODE MAP-LINE  KIND-CODE THERE KIND! ;
: HEADLESS ( -- ) HEADLESS-NEXT ON ;
( A label names HERE for the build only; code follows.                )
: LABEL ( -- )
   ?CLOSED  HEADLESS-NEXT @ ABORT" comes after HEADLESS: a label never has a header"
   NAME-PARSED ?NO-EQU  HEADERLESS-NAMES N-RECORD DROP  THERE N,
   HERE HEADERLESS-NAME KIND-LABEL MAP-LINE  KIND-LABEL THERE KIND!  OPEN-CODE ;
: CODE ( -- ) KIND-CODE DEFINE OPEN-CODE ;
: END-CODE ( -- )
   CODE-OPEN @ NOT ABORT" without CODE or LABEL"
   DEPTH CODE-DEPTH @ = NOT ABORT" leaves the stack otherwise than it found it"
   ASM-AT-REST? NOT ABORT" finds operands that no instruction word used"
   CODE-OPEN OFF ;
: : ( -- ) KIND-COLON DEFINE <DOCOL> T-JUMP HIDE OPEN-COLON ;
: CONSTANT ( x -- ) KIND-CONSTANT DEFINE T-CONSTANT ;
: VARIABLE ( -- ) KIND-VARIABLE DEFINE <DOVAR> T-JUMP 0 T, ;
: CREATE ( -- ) KIND-CREATE DEFINE <DOVAR> T-JUMP ;
( The vector is CRASH, or 0 until IS sets it when CRASH is not yet    )
( defined; the build's end wants every vector set.                    )
: DEFER ( -- )
   KIND-DEFER DEFINE  HERE DEFERRED-WORDS N-RECORD DROP  THERE N,
   " CRASH" TICKED IF DROP 0 THEN T-DEFERRED ;
: IS ( cfa -- ) NAME-PARSED DEFERRED-WORD 1+ T! ;
( A name for x that the build alone knows; it lays nothing.           )
: EQU ( x -- )
   ?CLOSED  HEADLESS-NEXT @ ABORT" comes after HEADLESS: an EQU name has no header"
   NAME-PARSED ?NO-EQU  DUP TICKED NIP 0= ABORT" is already a name"
   WRONG-FACT? ABORT" stands for another value than the metacompiler lays"
   EQU-NAMES N-RECORD DROP N, ;
: " ( -- a ) THERE  34 WORD T-STRING,  0 TC, ;
: ] ( -- ) COLON-OPEN @ COMPILING @ NOT AND NOT ABORT" without a definition left with [" COMPILING ON ;
: ( ( -- ) \ ( ;
FORTH
