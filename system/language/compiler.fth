( The compiler. Compiling is the loop ] running: it executes COMPILER )
( words, compiles FORTH words and compiles numbers as literals, until )
( a word leaves it or the null word ends the source.                  )

( Compiles the cell that follows COMPILE in the running definition.   )
: COMPILE ( -- ) POP DUP @ , 2 + PUSH ;

COMPILER
DEFER LITERAL ( x -- )
: SLITERAL ( x -- ) COMPILE LIT , ;
' SLITERAL IS LITERAL
( Leaves the compile loop by dropping its return point.               )
: [ ( -- ) POP DROP ;
( The loop compiles the next word as the literal's value.             )
: ['] ( -- ) COMPILE LIT ;
FORTH

( The code fields that the defining words lay, in 8086 bytes. rel16   )
( is the target less the address of the byte after it; whatever       )
( follows a code field begins 3 bytes on.                             )
(                                                                     )
(   : CREATE VARIABLE   E9 rel16             jmp DOCOL or DOVAR       )
(   a DOES> child       E9 rel16             jmp to the call below    )
(   DOES>, in a body    E8 rel16             call DODOES              )
(   CONSTANT            53 BB x AD FF E0     push bx  mov bx,x  lodsw )
(                                            jmp ax                   )
(   DEFER               B8 cfa FF E0         mov ax,cfa  jmp ax       )
HEX
E9 EQU JMP-NEAR ( -- c )
E8 EQU CALL-NEAR ( -- c )
B8 EQU MOV-AX ( -- c )
( A constant's bytes, as the cells and the byte that lay them.        )
BB53 EQU PUSH-MOV-BX ( -- x )
FFAD EQU LODSW-JMP ( -- x )
E0 EQU AX-MODRM ( -- c )
E0FF EQU JMP-AX ( -- x )
DECIMAL

( A defining word's child jumps to the call behind the DOES> cell.    )
( The defining word ends here: the DOES> part runs only in children.  )
HEADLESS : (DOES>) ( -- )
   POP PREVIOUS DROP NAME>CODE JMP-NEAR OVER C! 1+ DUP PUSH 2 + - POP ! ;
COMPILER
: DOES> ( -- ) COMPILE (DOES>) CALL-NEAR C, ['] DODOES HERE 2 + - , ;
: RECURSIVE ( -- ) PREVIOUS [ SMUDGE-BIT $FF XOR ] LITERAL AND SWAP C! ;
FORTH

: ] ( -- )
   BEGIN 4 -' IF 2 -FIND IF NUMBER \ LITERAL ELSE ,A THEN ELSE EXECUTE THEN AGAIN ;

( : notes the depth of the data stack and ; wants nothing left above  )
( it, so that an IF without its THEN is refused rather than compiled  )
( into a branch to nowhere; a value passed in for LITERAL may go. A   )
( word that resolves a branch wants an address above that depth: a    )
( THEN too many must not patch whatever cell a number left on the     )
( stack names. The refused word stays hidden.                         )
VARIABLE COLON-DEPTH ( -- a )
HEADLESS : ?BALANCED ( -- ) DEPTH COLON-DEPTH @ > ABORT" unbalanced" ;
HEADLESS : ?PENDING ( -- ) DEPTH COLON-DEPTH @ > NOT ABORT" unbalanced" ;
COMPILER
: ; ( -- ) ?BALANCED \ RECURSIVE POP DROP COMPILE EXIT ;
FORTH

( A code field that jumps to a runtime: E9 and the displacement.      )
HEADLESS : JUMP-FIELD ( a -- ) JMP-NEAR C, HERE 2 + - , ;
( Hidden while its body is compiled, until ; or RECURSIVE.            )
: : ( -- ) DEPTH COLON-DEPTH ! HEAD ['] DOCOL JUMP-FIELD SMUDGE ] ;
: CREATE ( -- ) HEAD ['] DOVAR JUMP-FIELD ;
: VARIABLE ( -- ) CREATE 0 , ;
: CONSTANT ( x -- ) HEAD PUSH-MOV-BX , , LODSW-JMP , AX-MODRM C, ;
: CRASH ( -- ) -1 ABORT" no vector " ;
' CRASH IS ?REFILL
( mov ax target, jmp ax: the vector is the cell behind the B8.        )
: DEFER ( -- ) HEAD MOV-AX C, ['] CRASH , JMP-AX , ;
( Only a deferred word has a vector to set: in any other word the     )
( cell behind the code field's first byte is code, which IS would     )
( overwrite.                                                          )
HEADLESS : DEFERRED? ( cfa -- f ) DUP C@ MOV-AX = SWAP 3 + @ JMP-AX = AND ;
HEADLESS : 'VECTOR ( -- a ) ' DUP DEFERRED? NOT ABORT" not deferred" 1+ ;
: IS ( cfa -- ) 'VECTOR ! ;
( Text delimited by c, laid counted where WORD put it.                )
: STRING ( c -- ) WORD C@ 1+ ALLOT ;
