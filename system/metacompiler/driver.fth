( The run: the kernel's files in the order of their list, each read   )
( word by word as the loader reads a text file, then the end of the   )
( build, and KERNEL.BIN and KERNEL.MAP written.                       )

( A word of the source, in the order the words are sought: outside    )
( definitions the metacompiler's words, the assembler, EQU names, the )
( image's words that leave a number, numbers; inside a definition the )
( compiling words, EQU names, the image's FORTH words and names       )
( without a header, numbers. A COMPILER word of the image would run   )
( in the system, which the metacompiler cannot do.                    )
: META-INTERPRET ( a -- )
   META-WORDS FAR-WORD 0= IF EXECUTE EXIT THEN
   TARGET-ASSEMBLER FAR-WORD 0= IF EXECUTE EXIT THEN
   EQU-VALUE 0= IF EXIT THEN
   TICKED 0= IF RUN-TARGET EXIT THEN
   NUMBER ;
: META-COMPILE ( a -- )
   META-COMPILING FAR-WORD 0= IF EXECUTE EXIT THEN
   T-COMPILER T-FIND 0= ABORT" is a COMPILER word of the image, which the metacompiler cannot run"
   EQU-VALUE 0= IF T-LITERAL EXIT THEN
   COMPILED 0= IF T, EXIT THEN
   NUMBER T-LITERAL ;
( The empty word at the end of the file ends it.                      )
: META-FILE ( -- )
   BEGIN 32 WORD DUP C@ WHILE
      COMPILING @ IF META-COMPILE ELSE META-INTERPRET THEN
   REPEAT DROP ;

( The list: one path a line, relative to the list's folder; blank     )
( lines and lines starting with # are passed over. It stays open, and )
( is read a line at a time, while the files it names are compiled.    )
VARIABLE LIST-HANDLE ( -- a )
( The list's name, and the length of its folder with the backslash.   )
CREATE LIST-NAME ( -- a )  66 ALLOT
VARIABLE LIST-FOLDER ( -- a )
CREATE LIST-LINE ( -- a )  80 ALLOT
( The DOS name of the file being compiled, counted, a zero behind.    )
CREATE PATH ( -- a )  66 ALLOT

: ZERO-BEHIND ( a -- ) 0 SWAP COUNT + C! ;
: FOLDER-LENGTH ( a -- n )
   COUNT DUP PUSH DUP ROT ROT FOR C@+ 92 = IF SWAP DROP I SWAP THEN NEXT DROP  POP SWAP - ;
: KEEP-LIST-NAME ( a -- )
   DUP C@ 63 > ABORT" is too long a name"
   LIST-NAME OVER C@ 1+ CMOVE  LIST-NAME ZERO-BEHIND  LIST-NAME FOLDER-LENGTH LIST-FOLDER ! ;
: OPEN-LIST ( -- ) LIST-NAME FOPEN ABORT" cannot be opened" LIST-HANDLE ! ;
: CLOSE-LIST ( -- ) LIST-HANDLE @ FCLOSE  0 LIST-HANDLE ! ;

( The next line, without its line feed; at the end of the list, none. )
: LIST-CHAR ( -- c | -1 )
   LIST-LINE 79 + 1 LIST-HANDLE @ FILE-READ  EOF? IF -1 EXIT THEN  LIST-LINE 79 + C@ ;
: READ-LIST-LINE ( -- a n f )
   LIST-LINE 0 BEGIN LIST-CHAR DUP 10 = NOT OVER 0< NOT AND WHILE
      OVER 79 = ABORT" has too long a line"  PUSH 2DUP + POP SWAP C! 1+
   REPEAT  0< OVER 0= AND NOT ;
: TRIM ( a n -- a' n' )
   BEGIN DUP IF OVER C@ 33 < ELSE 0 THEN WHILE 1 /STRING REPEAT
   BEGIN DUP IF 2DUP + 1- C@ 33 < ELSE 0 THEN WHILE 1- REPEAT ;

( A path of the list as DOS names it: backslashes, upper case, and    )
( each name cut to 8 characters and its extension to 3, as DOS cuts   )
( them and as the build's copies are named.                           )
: +PATH ( c -- )
   PATH C@ 63 = ABORT" is too long a path"  PATH COUNT + C!  PATH C@ 1+ PATH C! ;
: UPPER ( c -- c' ) DUP 97 123 WITHIN IF 32 - THEN ;
VARIABLE PART-LENGTH ( -- a ) ( characters of the name or extension so far )
VARIABLE PART-LIMIT ( -- a )
: NEW-PART ( n -- ) PART-LIMIT !  PART-LENGTH OFF ;
: +PATH-CHAR ( c -- )
   DUP 47 = IF DROP 92 +PATH 8 NEW-PART EXIT THEN
   DUP 46 = IF +PATH 3 NEW-PART EXIT THEN
   1 PART-LENGTH +!  PART-LENGTH @ PART-LIMIT @ > IF DROP EXIT THEN  UPPER +PATH ;
: >PATH ( a n -- )
   LIST-NAME 1+ PATH 1+ LIST-FOLDER @ CMOVE  LIST-FOLDER @ PATH C!  8 NEW-PART
   FOR C@+ +PATH-CHAR NEXT DROP  PATH ZERO-BEHIND ;
: NEXT-FILE ( -- f )
   BEGIN READ-LIST-LINE WHILE
      TRIM DUP IF OVER C@ 35 = NOT ELSE 0 THEN IF >PATH -1 EXIT THEN 2DROP
   REPEAT 2DROP 0 ;

( A file of the kernel is opened as the loader opens a text file, and )
( every file starts in DECIMAL.                                       )
: OPEN-SOURCE ( -- )
   PATH DUP C@ 1+ HERE SWAP CMOVE  PATH FOPEN ABORT" cannot be read"
   0 0 CUR-POS 2!  0 >FIN !  FBLK !  0 0 >IN 2!  0 #FIB !  0 FIBH !
   ?REMARK OFF  ?WPLOADING OFF  ?EXPAND ON  RETURN-FROM-ANOTHER-FILE OFF  DECIMAL ;
: CLOSE-SOURCE ( -- ) FBLK @ FCLOSE  0 FBLK !  0 FIBH !  0 #FIB !  DECIMAL ;
( A definition ends in the file it began in; one that does not is     )
( reported at the line where it began.                                )
: END-OF-FILE ( -- )
   COLON-OPEN @ CODE-OPEN @ OR IF OPENED-AT 2@ CUR-POS 2! THEN
   COLON-OPEN @ ABORT" the file ends inside a colon definition, which no ; closes"
   CODE-OPEN @ ABORT" the file ends inside a code word, which no END-CODE closes" ;

( The line the file being read has reached: one more than the         )
( carriage returns before the start of the line in the buffer.        )
: CR-COUNT ( a n -- k ) 0 SWAP FOR OVER I + C@ 13 = - NEXT NIP ;
: LINE-NUMBER ( -- n )
   FBLK @ >BOF  1 CUR-POS 2@ DROP
   BEGIN DUP WHILE
      PAD OVER 256 MIN FBLK @ FILE-READ
      #BYTES-READ @ - SWAP PAD #BYTES-READ @ CR-COUNT + SWAP
      EOF? IF DROP 0 THEN
   REPEAT DROP ;

( While a run lasts an error is reported with the file and line, and  )
( the target is let go before the usual way back to the keyboard.     )
VARIABLE KEPT-ABORT ( -- a )
VARIABLE START-DEPTH ( -- a )
: END-RUN ( -- ) CLOSE-LIST  ASSEMBLING OFF  KEPT-ABORT @ ['] ABORT 1+ ! ;
: META-ERROR ( -- )
   END-RUN  ALOUD
   HERE TYPE$ SPACE  POP DROP POP TYPE$
   FBLK @ IF CR ." metacompiling " PATH TYPE$ ."  line " DECIMAL LINE-NUMBER . THEN
   SP! QUIT ;
: START-RUN ( -- )
   ['] ABORT 1+ @ KEPT-ABORT !  ['] META-ERROR IS ABORT
   SEGMENTS  TSEG @ CLEAR-SEGMENT  KSEG @ CLEAR-SEGMENT
   256 T-H !  16 N-H !  0 M-H !
   T-FORTH OFF  T-COMPILER OFF  T-FORTH T-CURRENT !
   HEADERLESS-NAMES OFF  EQU-NAMES OFF  DEFERRED-WORDS OFF
   HEADLESS-NEXT OFF  COLON-OPEN OFF  COMPILING OFF  CODE-OPEN OFF
   DEPTH START-DEPTH !  ASM-RESTART  ASSEMBLING ON  OPEN-LIST ;

( The end of the build: nothing left open or on the stack, every      )
( vector set; then HERE into the cell that H names, and the newest    )
( link of each vocabulary into its thread head below CONTEXT's cell.  )
: ?VECTORS ( -- )
   DEFERRED-WORDS @ BEGIN DUP WHILE
      DUP 2 + DUP NSEG @ SWAP LC@ + 1+ N@ 1+ T@ 0= IF
         NSEG @ OVER 2 + CS@ HERE 32 <SMOVE>
         -1 ABORT" still has vector 0 at the end of the build: set it with IS" THEN
      N@
   REPEAT DROP ;
: NAMED-CELL ( a -- x )
   T-FORTH T-FIND IF MISSING -1 ABORT" is not in the image, and the build needs its cell" THEN
   DUP CONSTANT-SHAPE? NOT ABORT" no constant: the build needs the cell it names"  2 + T@ ;
: FINISH ( -- )
   HEADLESS-NEXT @ ABORT" HEADLESS is not followed by a defining word"
   DEPTH START-DEPTH @ = NOT ABORT" cells are left on the stack at the end of the build"
   ASM-AT-REST? NOT ABORT" operands wait for an instruction word at the end of the build"
   ?VECTORS
   THERE " H" NAMED-CELL T!
   " CONTEXT" NAMED-CELL  T-COMPILER @ OVER 4 - T!  T-FORTH @ SWAP 2 - T! ;

( The header that SAVE writes for an empty font pool, below the       )
( image, so that header and image go to the file in one write.        )
: EMPTY-POOL-SIZES ( -- pages last minimum )
   FONT-POINTER @ PUSH  0 FONT-POINTER !  TOTAL-FILE-SIZE MEMORY-MINIMUM  POP FONT-POINTER ! ;
: T-EXE-HEADER ( -- )
   CS@ EXE-HEADER TSEG @ HEADER-ADDRESS HEADER-LENGTH <SMOVE>
   EMPTY-POOL-SIZES FILE-MEMORY-MINIMUM T!  FILE-LENGTH-BYTE T!  FILE-LENGTH-BLOCK T! ;
: WRITE-OUT ( off n seg a -- ) CREATE-FILE BEGIN-WRITING WRITE-EXE END-WRITING ;
: WRITE-KERNEL ( -- )
   T-EXE-HEADER  HEADER-ADDRESS 65312 TSEG @ " KERNEL.BIN" WRITE-OUT
   0 M-H @ MSEG @ " KERNEL.MAP" WRITE-OUT ;

: (METACOMPILE ( -- )
   START-RUN
   BEGIN NEXT-FILE WHILE OPEN-SOURCE META-FILE END-OF-FILE CLOSE-SOURCE REPEAT
   FINISH WRITE-KERNEL END-RUN ;
( The vocabularies, complete, go to the names segment.                )
SEGMENTS  WORDS-AT 2 + V-H !
META-WORDS FAR-COPY  META-COMPILING FAR-COPY  TARGET-ASSEMBLER FAR-COPY
CS@ NSEG @ WORDS-AT L!

HEADERS ON
( METACOMPILE KERNEL.LST builds the kernel from the files the list    )
( names, as the build's first stage does, into KERNEL.BIN and         )
( KERNEL.MAP. Typed or loaded, the source it came from goes on after. )
: METACOMPILE ( "list" -- )
   SEGMENTS ?FAR-WORDS  32 WORD KEEP-LIST-NAME
   FBLK @ IF
      PUSH-FILE (METACOMPILE
      RETURN-FROM-ANOTHER-FILE ON  POP-FILE  CUR-POS 2@ FBLK @ >POSITION EXIT
   THEN
   >IN 2@ PUSH PUSH (METACOMPILE POP POP >IN 2! ;
