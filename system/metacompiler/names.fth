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
CREATE LAID-FACTS ( -- a )
   ' LENGTH-BITS ,  ' SMUDGE-BIT ,  ' INDIRECT ,  ' JMP-NEAR ,  ' CALL-NEAR ,
   ' MOV-AX ,  ' PUSH-MOV-BX ,  ' LODSW-JMP ,  ' AX-MODRM ,  ' JMP-AX ,  0 ,
: SAME-NAME? ( a nfa -- f ) OVER C@ 1+ COMP 0= ;
( True when the name a is a fact's and x is not its value.            )
: WRONG-FACT? ( x a -- x a f )
   LAID-FACTS BEGIN DUP @ WHILE
      2DUP @ NFA SAME-NAME? IF @ EXECUTE PUSH OVER POP = NOT EXIT THEN  2 +
   REPEAT DROP 0 ;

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
