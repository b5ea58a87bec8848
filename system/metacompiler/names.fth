( The target's names. The image holds the headers of its two          )
( vocabularies, as the system lays them; the names without a header,  )
( labels among them, and the EQU names are the build's own, kept in   )
( chains of the names segment.                                        )

HEX
( The facts the metacompiler lays by itself. The kernel's source      )
( names them with EQU, and a source that gives one another value is   )
( refused, so that the two can only change together.                  )
1F CONSTANT LENGTH-BITS ( -- n ) ( a count byte: the name's length )
20 CONSTANT SMUDGE-BIT ( -- n ) ( and the bit that hides it )
D6 CONSTANT INDIRECT ( -- c )
E9 CONSTANT JMP-NEAR ( -- c )
E8 CONSTANT CALL-NEAR ( -- c )
B8 CONSTANT MOV-AX ( -- c )
BB53 CONSTANT PUSH-MOV-BX ( -- x )
FFAD CONSTANT LODSW-JMP ( -- x )
E0 CONSTANT AX-MODRM ( -- c )
E0FF CONSTANT JMP-AX ( -- x )
DECIMAL
( The table: each fact's value and its name, counted; an empty name   )
( ends it.                                                            )
: FACT ( x "name" -- ) , 32 STRING ;
CREATE LAID-FACTS ( -- a )
   LENGTH-BITS FACT LENGTH-BITS  SMUDGE-BIT FACT SMUDGE-BIT  INDIRECT FACT INDIRECT
   JMP-NEAR FACT JMP-NEAR  CALL-NEAR FACT CALL-NEAR  MOV-AX FACT MOV-AX
   PUSH-MOV-BX FACT PUSH-MOV-BX  LODSW-JMP FACT LODSW-JMP
   AX-MODRM FACT AX-MODRM  JMP-AX FACT JMP-AX  0 , 0 C,
: SAME-NAME? ( a1 a2 -- f ) OVER C@ 1+ COMP 0= ;
( True when the name a is a fact's and x is not its value.            )
: WRONG-FACT? ( x a -- x a f )
   LAID-FACTS BEGIN DUP 2 + C@ WHILE
      2DUP 2 + SAME-NAME? IF @ PUSH OVER POP = NOT EXIT THEN
      DUP 2 + C@ + 3 +
   REPEAT DROP 0 ;

( Once loaded, the metacompiler keeps its vocabularies in the names   )
( segment from WORDS-AT, a record a header: a link to the record laid )
( after it, the name and the code field. Their headers are then no    )
( longer needed, and PRUNE may take them from the head space. The     )
( first cell holds the code segment they were made for: a saved       )
( system started elsewhere has lost them.                             )
VARIABLE V-H ( -- a )
: V, ( x -- ) NSEG @ V-H @ L!  2 V-H +! ;
: HEADER-CODE ( nfa -- cfa ) DUP C@ LENGTH-BITS AND + 1+ DUP C@ INDIRECT = IF 1+ @ THEN ;
: FAR-RECORD ( lfa -- )
   2 + DUP C@ LENGTH-BITS AND 1+  V-H @ 2 + + 2 + V,
   DUP NSEG @ V-H @ FAR-STRING V-H +!  HEADER-CODE V, ;
( The chain of vocabulary n, copied, newest first; n's cell then      )
( holds the link of the copy.                                         )
: FAR-COPY ( n -- )
   HASH DUP @ V-H @ ROT !  V-H @ SWAP
   BEGIN DUP WHILE  SWAP DROP V-H @ SWAP  DUP FAR-RECORD @  REPEAT DROP
   0 NSEG @ ROT L! ;
: ?FAR-WORDS ( -- )
   NSEG @ WORDS-AT L@ CS@ = NOT ABORT" has lost its names: INCLUDE METACOMP\LOAD.FTH again" ;
( A word of vocabulary n: its code field and 0, or the string and -1. )
: FAR-WORD ( a n -- cfa 0 | a -1 ) HASH @ NSEG @ FAR-FIND DUP IF EXIT THEN SWAP NSEG @ SWAP L@ SWAP ;


( The chains: the image's vocabularies, which the thread heads take   )
( at the end, and the build's own names.                              )
VARIABLE T-FORTH ( -- a )
VARIABLE T-COMPILER ( -- a )
VARIABLE T-CURRENT ( -- a ) ( the chain new headers join )
VARIABLE HEADERLESS-NAMES ( -- a )
VARIABLE EQU-NAMES ( -- a )
VARIABLE DEFERRED-WORDS ( -- a )

: T-FIND ( a cell -- cfa 0 | a -1 ) @ TSEG @ FAR-FIND ;
: N-FIND ( a cell -- x 0 | a -1 ) @ NSEG @ FAR-FIND DUP IF EXIT THEN SWAP N@ SWAP ;
( As ' finds: FORTH, COMPILER, then the names without a header.       )
: TICKED ( a -- cfa 0 | a -1 )
   T-FORTH T-FIND DUP IF DROP T-COMPILER T-FIND DUP IF DROP HEADERLESS-NAMES N-FIND THEN THEN ;
( As a definition compiles: FORTH, then the names without a header.   )
: COMPILED ( a -- cfa 0 | a -1 )
   T-FORTH T-FIND DUP IF DROP HEADERLESS-NAMES N-FIND THEN ;
: EQU-VALUE ( a -- x 0 | a -1 ) EQU-NAMES N-FIND ;

( A name that is not there is put where the report shows the word.    )
: MISSING ( a -- ) DUP C@ 1+ HERE SWAP CMOVE ;
( The runtimes: a name without a header first, then FORTH.            )
: RUNTIME ( a -- cfa )
   HEADERLESS-NAMES N-FIND IF T-FORTH T-FIND IF
      MISSING -1 ABORT" is a runtime not defined yet" THEN THEN ;
: IMAGE-WORD ( a -- cfa ) COMPILED IF MISSING -1 ABORT" is not defined yet" THEN ;
( Words that leave a runtime's or a word's code field, by name.       )
: RUNTIME: ( "word" "name" -- ) CREATE 32 STRING  DOES> RUNTIME ;
: IMAGE-WORD: ( "word" "name" -- ) CREATE 32 STRING  DOES> IMAGE-WORD ;
RUNTIME: <LIT> LIT
RUNTIME: <BRANCH> BRANCH
RUNTIME: <?BRANCH> ?BRANCH
RUNTIME: <(FOR)> (FOR)
RUNTIME: <(NEXT)> (NEXT)
RUNTIME: <DOCOL> DOCOL
RUNTIME: <DOVAR> DOVAR
RUNTIME: <DODOES> DODOES
RUNTIME: <(.")> (.")
RUNTIME: <(ABORT")> (ABORT")
RUNTIME: <(")> (")
RUNTIME: <(DOES>)> (DOES>)
IMAGE-WORD: <EXIT> EXIT
IMAGE-WORD: <OVER> OVER
IMAGE-WORD: <=> =
IMAGE-WORD: <DROP> DROP
IMAGE-WORD: <!> !

( The code fields, as the system's defining words lay them. A jump    )
( or a call is relative to the byte after it.                         )
: T-JUMP ( a -- ) JMP-NEAR TC,  THERE 2 + - T, ;
: T-CALL ( a -- ) CALL-NEAR TC,  THERE 2 + - T, ;
: T-CONSTANT ( x -- ) PUSH-MOV-BX T, T, LODSW-JMP T, AX-MODRM TC, ;
: T-DEFERRED ( a -- ) MOV-AX TC, T, JMP-AX T, ;
( Read back as the processor would: where a jump goes, 0 for none.    )
: JUMPS-TO ( cfa -- a ) DUP TC@ JMP-NEAR = IF DUP 1+ T@ + 3 + EXIT THEN DROP 0 ;
: CONSTANT-SHAPE? ( cfa -- f )
   DUP T@ PUSH-MOV-BX =  OVER 4 + T@ LODSW-JMP = AND  SWAP 6 + TC@ AX-MODRM = AND ;
( A word of the image that only leaves a number is run by doing what  )
( its code field would do, read from the image as it stands now.      )
: RUN-TARGET ( cfa -- x )
   DUP KIND@ KIND-CONSTANT = IF
      DUP CONSTANT-SHAPE? NOT ABORT" no longer has a constant's code field"  2 + T@ EXIT THEN
   DUP KIND@ DUP KIND-VARIABLE = SWAP KIND-CREATE = OR IF
      DUP JUMPS-TO <DOVAR> = NOT ABORT" no longer jumps to DOVAR"  3 + EXIT THEN
   DUP KIND@ KIND-LABEL = IF EXIT THEN
   -1 ABORT" is a word of the image, which the metacompiler cannot run (' gives its address)" ;
: DEFERRED-WORD ( a -- cfa )
   TICKED ABORT" ?"  DUP KIND@ KIND-DEFER = NOT ABORT" is not a deferred word" ;
