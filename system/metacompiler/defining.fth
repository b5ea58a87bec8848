( Defining target words. Every definition is either open, a colon     )
( definition or a code word, or closed; a defining word finds every   )
( other one closed.                                                   )

VARIABLE HEADLESS-NEXT ( -- a ) ( the next definition makes no header )
VARIABLE COLON-OPEN ( -- a )
VARIABLE COMPILING ( -- a ) ( a colon definition open, not left with [ )
VARIABLE CODE-OPEN ( -- a )
( The stack as deep as when the open definition began.                )
VARIABLE T-COLON-DEPTH ( -- a )
VARIABLE CODE-DEPTH ( -- a )
( The count byte that hides the word being defined, and its segment.  )
VARIABLE LATEST ( -- a )
VARIABLE LATEST-SEGMENT ( -- a )

: ?CLOSED ( -- )
   COLON-OPEN @ ABORT" inside a colon definition"
   CODE-OPEN @ ABORT" inside a code word not ended with END-CODE" ;
( The next word, as a name: there, and short enough for its header.   )
: NAME-PARSED ( -- a )
   32 WORD  DUP C@ 0= ABORT" needs a name, but the file ends"
   DUP C@ LENGTH-BITS > ABORT" is a name longer than 31 characters" ;
: ?NO-EQU ( a -- a ) DUP EQU-VALUE NIP 0= ABORT" is already a name made with EQU" ;

( A header as the system lays it: view 0, link, count and name. The   )
( code field follows at the target's HERE.                            )
: T-HEADER ( a -- count )
   0 T,  THERE T-CURRENT @ DUP @ T, !  THERE SWAP T-STRING, ;
CREATE NO-NAME ( -- a )  0 C,
: ,NAME ( "word" "name" -- ) CREATE 32 STRING ;
,NAME FORTH-NAME FORTH
,NAME COMPILER-NAME COMPILER
,NAME HEADERLESS-NAME -
: T-VOCABULARY-NAME ( -- a )
   T-CURRENT @ T-FORTH = IF FORTH-NAME ELSE COMPILER-NAME THEN ;

( The name of a new word of kind k, in the map and where it is found: )
( a header in the image, or a record of the build's own names whose   )
( value is the code field.                                            )
: DEFINE ( k -- )
   ?CLOSED  NAME-PARSED ?NO-EQU
   HEADLESS-NEXT @ IF
      HEADLESS-NEXT OFF  HEADERLESS-NAMES N-RECORD LATEST !  NSEG @ LATEST-SEGMENT !
      THERE N,  HEADERLESS-NAME
   ELSE
      T-HEADER LATEST !  TSEG @ LATEST-SEGMENT !  T-VOCABULARY-NAME
   THEN  HERE SWAP ROT DUP THERE KIND!  MAP-LINE ;
( Hidden while its body is laid, found again when it is done.         )
: HIDE ( -- ) LATEST-SEGMENT @ LATEST @ 2DUP LC@ SMUDGE-BIT XOR ROT ROT LC! ;
: REVEAL ( -- ) LATEST-SEGMENT @ LATEST @ 2DUP LC@ SMUDGE-BIT -1 XOR AND ROT ROT LC! ;

( Where in its file the open definition began, as CUR-POS was then.   )
CREATE OPENED-AT ( -- a )  0 , 0 ,
: OPEN-CODE ( -- ) CODE-OPEN ON  DEPTH CODE-DEPTH !  ASM-RESTART  CUR-POS 2@ OPENED-AT 2! ;
: OPEN-COLON ( -- )
   COLON-OPEN ON  COMPILING ON  DEPTH T-COLON-DEPTH !  CUR-POS 2@ OPENED-AT 2! ;
: CLOSE-COLON ( -- ) COLON-OPEN OFF  COMPILING OFF ;

( Branches: a cell laid to be patched, and patched with HERE.         )
: >MARK ( -- a ) THERE 0 T, ;
: >RESOLVE ( a -- ) THERE SWAP T! ;
( As the system's compiler checks: a structure word that resolves a   )
( branch wants an address above the definition's depth.               )
: ?PENDING ( -- ) DEPTH T-COLON-DEPTH @ > NOT ABORT" unbalanced" ;
: T-LITERAL ( x -- ) <LIT> T, T, ;
