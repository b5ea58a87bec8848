( Dictionary space. H is the next free byte; everything compiled is   )
( laid at HERE. dA is taken from compiled addresses, so that code     )
( made at one place can run at another.                               )

: HERE ( -- a ) H @ ;
( A scratch area that moves with HERE, clear of the parsed word.      )
: PAD ( -- a ) HERE 256 + ;

( The head space: headers made there point at code in the main        )
( dictionary and can all be dropped at once. It begins at EDGE, where )
( the main dictionary ends, and reaches up to the file input buffer.  )
( H' holds the other dictionary pointer and displacement; { trades    )
( them with H and dA.                                                 )
CREATE EDGE ( -- a )  $C000 ,
CREATE H' ( -- a )  $C000 , 0 ,
HEADLESS : EXCHANGE ( a1 a2 -- ) 2DUP @ SWAP @ ROT ! SWAP ! ;
: { ( -- ) H H' EXCHANGE  dA H' 2 + EXCHANGE ;
: } ( -- ) { ;
HEADLESS : HEAD-SPACE? ( a -- f ) EDGE @ -1 WITHIN ;

( A refusal while the head space is in use goes back to the main      )
( dictionary with HERE, taking the word parsed last along, so the     )
( error report shows it and later definitions are not built in the   )
( head space, the next one no more than the others.                   )
HEADLESS : IN-HEAD-SPACE? ( -- f ) H @ HEAD-SPACE? H' @ HEAD-SPACE? NOT AND ;
: REFUSING ( f -- f )
   DUP IN-HEAD-SPACE? AND IF HERE DUP C@ 1+ PUSH } HERE POP CMOVE H/LESS OFF THEN ;

( HERE stays ROOM bytes short of what lies above the space it grows   )
( in: the word WORD parses at HERE, a header's name among them, and   )
( PAD, 256 bytes on, with the 1024 bytes MORE fills there. Above the  )
( main dictionary lies the head space, above the head space the file  )
( input buffer.                                                       )
1280 EQU ROOM ( -- n )
( Where WORD put the word parsed last. A refusal after bytes were     )
( laid over it has no word to show, rather than the bytes found at    )
( HERE.                                                               )
HEADLESS VARIABLE PARSED-AT ( -- a )
HEADLESS : DICTIONARY-FULL ( n -- )
   DROP  HERE PARSED-AT @ = NOT IF 0 HERE C! THEN  -1 REFUSING ABORT" dictionary full" ;
( The one check of the dictionary's growth, made where every byte is  )
( allotted. A negative n gives space back, but never past address 0;  )
( a positive one never brings HERE past the room's bound, nor round   )
( the end of the segment. A refused allotment changes nothing.        )
CODE ALLOT ( n -- )
   H ) AX MOV,  EDGE ) DX MOV,
   DX AX CMP,  U<, NOT, IF,  FIB ) DX MOV,  THEN,
   ROOM #, DX SUB,
   BX BX OR,  0<, IF,
      AX DX MOV,  BX AX ADD,
   ELSE,
      BX AX ADD,  CS, IF,  -1 #, AX MOV,  THEN,
   THEN,
   DX AX CMP,  U>, IF,  ' DICTIONARY-FULL #, AX MOV,  AX JMP,  THEN,
   AX H ) MOV,  BX POP,  NXT,
END-CODE
( The bytes that ALLOT still gives, reckoned as it reckons them.      )
: UNUSED ( -- n )
   HERE EDGE @ U< IF EDGE @ ELSE FIB @ THEN ROOM - HERE - ;

( The room is taken before the bytes are laid, so that a refusal      )
( leaves the word parsed last whole for the report.                   )
: , ( x -- ) HERE 2 ALLOT ! ;
: C, ( c -- ) HERE 1 ALLOT C! ;
: ,A ( a -- ) dA @ - , ;
