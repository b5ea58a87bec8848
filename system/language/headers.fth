( Headers and the two vocabularies. A header is view, link, count and )
( name, with the code field right behind the name; an indirect header )
( in the head space holds D6h and the address of its code field       )
( instead. Each vocabulary is one chain of links, newest first, and   )
( both end in the null word. Its thread head is CONTEXT less the      )
( vocabulary's number: 2 for FORTH, 4 for COMPILER.                   )

( A header, from its lowest address; nothing in it is aligned:        )
(                                                                     )
(   +0 view   +2 link   +4 count   +5 name ...   code field           )
(   BLK       older     length     0 to 31       right behind the     )
(   or 0      link      and flag   characters    last character       )
(                                                                     )
( The count byte holds the length of the name in its low five bits    )
( and, above them, the smudge bit that hides the word from the search )
( while it is being defined.                                          )
HEX
1F EQU LENGTH-BITS ( -- n )
20 EQU SMUDGE-BIT ( -- n )
( An indirect header's code field: D6h, then the real code field.     )
D6 EQU INDIRECT ( -- c )

( The search compares the count byte and the name in one repeated     )
( compare: another length, or the smudge bit, fails at the first      )
( byte. Found: the code field and 0; not found: the string and -1.    )
CODE -FIND ( a n -- cfa 0 | a -1 )
   DS PUSH,  ES POP,
   CONTEXT #, AX MOV,  BX AX SUB,  AX BX MOV,
   DX POP,  SI PUSH,
   BEGIN,
      0 [BX] BX MOV,
      BX BX OR,  0=, NOT, WHILE,
      DX SI MOV,  2 [BX] DI LEA,
      CX CX XOR,  0 [SI] CL MOV,  CX INC,
      REPZ,  AL CMPS,
      0=, IF,
         INDIRECT #, 0 [DI] CMP,  0=, IF,  1 [DI] DI MOV,  THEN,
         SI POP,  DI PUSH,  BX BX XOR,  NXT,
      THEN,
   JMP,
   THEN,
   SI POP,  DX PUSH,  -1 #, BX MOV,  NXT,
END-CODE

DECIMAL

: HASH ( n -- a ) CONTEXT SWAP - ;
: FORTH ( -- ) 2 CONTEXT ! ;
: COMPILER ( -- ) 4 CONTEXT ! ;
( The newest header of CONTEXT's vocabulary: its count byte.          )
: PREVIOUS ( -- a c ) CONTEXT @ HASH @ 2 + DUP C@ ;
: SMUDGE ( -- ) PREVIOUS SMUDGE-BIT XOR SWAP C! ;

( The next header only goes to the head space, which begins at EDGE.  )
: | ( -- ) H/LESS ON ;
: SET-EDGE ( a -- ) DUP EDGE ! H' ! ;

( A name must be there and fit the five bits of the count; a refusal  )
( while the head space is in use goes back to the main dictionary.    )
HEADLESS : ?NAME ( -- )
   HERE C@ 0= REFUSING ABORT" name missing"
   HERE C@ LENGTH-BITS > REFUSING ABORT" name too long" ;

( The name is parsed straight into its place in the header. A name    )
( that CONTEXT's vocabulary already has is shadowed, with a warning.  )
( Making a header is two halves, so that a check may stand between    )
( the name parsed into place and the header linked.                   )
: LAY-NAME ( -- lfa ) BLK @ ,  HERE 0 ,  32 WORD DROP  ?NAME ;
: LINK-NAME ( lfa -- )
   HERE CONTEXT @ -FIND NIP NOT IF HERE TYPE$ ."  not unique " THEN
   CONTEXT @ HASH @ OVER !  HERE C@ 1+ ALLOT  CONTEXT @ HASH ! ;
: (HEAD ( -- ) LAY-NAME LINK-NAME ;
( The header maker of every defining word; a later layer may add its  )
( checks to it.                                                       )
DEFER HEADER ( -- )
' (HEAD IS HEADER
: HEAD ( -- )
   HEADERS @ H/LESS @ NOT AND IF HEADER
   ELSE { HEADER INDIRECT C, H' @ , } THEN  H/LESS OFF ;

( From a header to its code field, through an indirect header's       )
( pointer.                                                            )
HEADLESS : NAME>CODE ( nfa -- cfa ) DUP C@ LENGTH-BITS AND + 1+ DUP C@ INDIRECT = IF 1+ @ THEN ;
HEADLESS : SEEK-CODE ( cfa lfa -- cfa lfa | cfa 0 )
   BEGIN DUP WHILE 2DUP 2 + NAME>CODE = IF EXIT THEN @ REPEAT ;
( COMPILER first, then FORTH; 0 when no header has that code field.   )
: NFA ( cfa -- a | 0 )
   4 HASH @ SEEK-CODE ?DUP IF NIP 2 + EXIT THEN
   2 HASH @ SEEK-CODE NIP DUP IF 2 + THEN ;

( The next word of the input, looked up.                              )
: -' ( n -- cfa 0 | a -1 ) 32 WORD SWAP -FIND ;
: ' ( -- cfa ) CONTEXT @ -' ABORT" ?" ;

( FORGET gives the dictionary back from the named header up. The     )
( other vocabulary loses every header above it, found by address.     )
( The null word, whose link alone is 0, and headers in the head       )
( space, which lie above the code they name, are not forgotten.       )
HEADLESS : BELOW ( L v -- L v' ) BEGIN 2DUP U< WHILE @ REPEAT ;
HEADLESS : ?FORGETTABLE ( L -- L ) DUP @ 0= OVER HEAD-SPACE? OR ABORT" protected" ;
: FORGET ( -- )
   ' NFA 2 - ?FORGETTABLE  DUP @ CONTEXT @ HASH !
   6 CONTEXT @ - HASH DUP @ ROT SWAP BELOW ROT !  2 - H ! ;
