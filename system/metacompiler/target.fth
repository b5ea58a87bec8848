( The metacompiler's target, the kernel's image, lies in a segment of )
( its own at the very addresses it will run at, reached with far      )
( stores. Three more segments hold what the build knows beside the    )
( image: the names the image has no header for, the kind of every     )
( code field, and the text of the map. All four lie above the font,   )
( stack and frame segments of the running system.                     )

HEX
VARIABLE TSEG ( -- a ) ( the image )
VARIABLE NSEG ( -- a ) ( headerless names, EQU names, deferred words )
VARIABLE KSEG ( -- a ) ( one byte a code field: its kind )
VARIABLE MSEG ( -- a ) ( the map, as text )

CODE LFILL ( seg off n c -- )
   BX AX MOV,  CX POP,  DI POP,  ES POP,  CLD,  REP,  AL STOS,  BX POP,  NXT,
END-CODE
: CLEAR-SEGMENT ( seg -- ) DUP 0 8000 0 LFILL  8000 8000 0 LFILL ;

( DOS gives the system all the memory there is; the prefix's cell 2   )
( is the paragraph where it ends.                                     )
: SEGMENTS ( -- )
   CS@ 4000 + DUP TSEG !  1000 + DUP NSEG !  1000 + DUP KSEG !  1000 + DUP MSEG !
   1000 + CS@ 2 L@ SWAP U< ABORT" too little memory to metacompile" ;
DECIMAL

( The target's dictionary: its HERE, fetches and stores, and laying.  )
( The image starts empty, all zero bytes, with HERE at 0100h.         )
VARIABLE T-H ( -- a )
: THERE ( -- a ) T-H @ ;
: T@ ( a -- x ) TSEG @ SWAP L@ ;
: T! ( x a -- ) TSEG @ SWAP L! ;
: TC@ ( a -- c ) TSEG @ SWAP LC@ ;
: TC! ( c a -- ) TSEG @ SWAP LC! ;
: TC, ( c -- ) THERE TC!  1 T-H +! ;
: T, ( x -- ) THERE T!  2 T-H +! ;
( A counted string of the dictionary copied whole to seg:p.           )
: FAR-STRING ( a seg p -- n )
   PUSH PUSH CS@ SWAP POP POP  PUSH OVER C@ 1+ POP SWAP  DUP PUSH <SMOVE> POP ;
: T-STRING, ( a -- ) TSEG @ THERE FAR-STRING T-H +! ;

( The names segment holds chains of records, each a link, a counted   )
( name and a value cell. Its first cells stay unused, so that no      )
( record lies at 0, which ends a chain.                               )
VARIABLE N-H ( -- a )
: N@ ( a -- x ) NSEG @ SWAP L@ ;
: N, ( x -- ) NSEG @ N-H @ L!  2 N-H +! ;
( A new record's name, linked into the chain whose newest link the    )
( cell holds; the count byte's address is left for hiding the name.   )
( From C000h the segment keeps the metacompiler's own vocabularies.   )
HEX C000 CONSTANT WORDS-AT ( -- a ) DECIMAL
: N-RECORD ( a cell -- count )
   N-H @ WORDS-AT 256 - U< NOT ABORT" is a name too many for the metacompiler"
   N-H @ OVER @ N, SWAP !  N-H @ SWAP NSEG @ N-H @ FAR-STRING N-H +! ;

( The kind of every code field, by its address.                       )
: KIND! ( k cfa -- ) KSEG @ SWAP LC! ;
: KIND@ ( cfa -- k ) KSEG @ SWAP LC@ ;
1 CONSTANT KIND-CODE ( -- k )
2 CONSTANT KIND-COLON ( -- k )
3 CONSTANT KIND-CONSTANT ( -- k )
4 CONSTANT KIND-VARIABLE ( -- k )
5 CONSTANT KIND-CREATE ( -- k )
6 CONSTANT KIND-DEFER ( -- k )
7 CONSTANT KIND-LABEL ( -- k )
( The kinds' names in the map, eight characters each.                 )
" code    colon   constantvariablecreate  defer   label   " CONSTANT KIND-TEXT ( -- a )
: KIND-NAME ( k -- a n ) 1- 8 * KIND-TEXT 1+ + 8 -TRAILING ;

( The map's text: a line a name, ADDR KIND VOCABULARY NAME, laid as   )
( the names are defined.                                              )
VARIABLE M-H ( -- a )
: MC, ( c -- ) MSEG @ M-H @ LC!  1 M-H +! ;
: M-TYPE ( a n -- ) FOR C@+ MC, NEXT DROP ;
: M-DIGIT ( u k -- u ) OVER SWAP U/ 15 AND DIGIT MC, ;
: M-HEX ( u -- ) 4096 M-DIGIT 256 M-DIGIT 16 M-DIGIT 1 M-DIGIT DROP ;
( The line of the code field at the target's HERE.                    )
: MAP-LINE ( name vocabulary k -- )
   THERE M-HEX 32 MC,  KIND-NAME M-TYPE 32 MC,  COUNT M-TYPE 32 MC,  COUNT M-TYPE 10 MC, ;

( The search of -FIND over a chain of another segment: newest first   )
( from the link, the count byte and the name compared in one repeated )
( compare, so that a hidden name is never found. Found: the address   )
( behind the name and 0; not found: the string and -1.                )
CODE FAR-FIND ( a link seg -- a' 0 | a -1 )
   BX ES MOV,  BX POP,  DX POP,  SI PUSH,
   BEGIN,
      BX BX OR,  0=, NOT, WHILE,
      DX SI MOV,  2 [BX] DI LEA,
      CX CX XOR,  0 [SI] CL MOV,  CX INC,
      REPZ,  AL CMPS,
      0=, IF,  SI POP,  DI PUSH,  BX BX XOR,  NXT,  THEN,
      ES: 0 [BX] BX MOV,
   JMP,
   THEN,
   SI POP,  DX PUSH,  -1 #, BX MOV,  NXT,
END-CODE

( A vocabulary of the metacompiler's own is a cell that holds its     )
( newest link, 0 while it has none. Its number, which -FIND and the   )
( header makers take as CONTEXT's, is CONTEXT less the cell's         )
( address, where HASH finds the cell again. The system itself only    )
( ever searches FORTH and COMPILER, so these are searched only where  )
( the metacompiler asks.                                              )
: VOCABULARY ( "name" -- ) CREATE 0 ,  DOES> CONTEXT SWAP - ;
: DEFINITIONS ( n -- ) CONTEXT ! ;

( The metacompiler's words outside definitions and inside them, and   )
( the assembler laying into the target.                               )
VOCABULARY META-WORDS ( -- n )
VOCABULARY META-COMPILING ( -- n )
VOCABULARY TARGET-ASSEMBLER ( -- n )

( The headers made in FORTH since the mark leave it for vocabulary n, )
( which they then make up, oldest last.                               )
VARIABLE FORTH-MARK ( -- a )
: MARK-FORTH ( -- ) 2 HASH @ FORTH-MARK ! ;
: TAKE-FROM-FORTH ( n -- )
   HASH 2 HASH @ SWAP N!
   BEGIN DUP @ FORTH-MARK @ = NOT WHILE @ REPEAT  0 SWAP !
   FORTH-MARK @ 2 HASH ! ;
