( Loading source: plain text files and documents line by line into   )
( the file input buffer, blocks through BLOCK, each able to load the  )
( others to any depth. A file interrupted by a nested load keeps its  )
( state in a frame of the frame segment; when the nested load ends,   )
( the line that held the loading command is read again from its       )
( start, and the part already interpreted is blanked out.             )

( File offset of the first byte of the line in the buffer.            )
CREATE CUR-POS ( -- a )  0 , 0 ,
( Set when a nested load has ended: the next refill keeps >IN.        )
VARIABLE RETURN-FROM-ANOTHER-FILE ( -- a )
( The number of frames: how deep the files nest.                      )
VARIABLE CUR-FILE-POINTER ( -- a )
( Paragraph number of the frame segment, set at every start.          )
VARIABLE FILE-SEGMENT ( -- a )
( The base and the comment state the line in the buffer was read in,  )
( so that reading it again gives the same characters at the same      )
( places, phrases and comment text alike.                             )
HEADLESS VARIABLE LINE-BASE ( -- a )
HEADLESS VARIABLE LINE-REMARK ( -- a )

( The number of the line in the buffer, counted in every line the    )
( reader reads: blank lines too, and comment text in a document.      )
HEADLESS VARIABLE LINE# ( -- a )

( A frame: fourteen cells of state, then the file's name for the      )
( messages that name it. 712 frames fill the segment; a load that     )
( would need one more is refused before anything of it is done.      )
92 CONSTANT FILE-BUFFER-SIZE ( -- 92 )
HEADLESS : FRAME-AT ( -- ofs ) CUR-FILE-POINTER @ FILE-BUFFER-SIZE * ;
HEADLESS : FRAME> ( -- x1 ... x14 )
   ?WPLOADING @  BLK @  >IN @  FBLK @  >FIN @  #FIB @  CUR-POS 2@
   CUR-FONT @  FONT-SEARCH-POINTER @  ATTRIBUTE @  LINE-BASE @  LINE-REMARK @
   LINE# @ ;
HEADLESS : >FRAME ( x1 ... x14 -- )
   LINE# !  LINE-REMARK !  LINE-BASE !  ATTRIBUTE !  FONT-SEARCH-POINTER !
   CUR-FONT !  CUR-POS 2!  #FIB !  >FIN !  FBLK !  >IN !  BLK !  ?WPLOADING ! ;
: PUSH-FILE ( -- )
   CUR-FILE-POINTER @ 65535 FILE-BUFFER-SIZE U/ U< NOT
   ABORT" Files are nested too deeply, Aborted."
   FRAME> PAD 28 + 14 FOR 2 - SWAP OVER ! NEXT DROP
   LOAD-NAME PAD 28 + 64 CMOVE
   CS@ PAD FILE-SEGMENT @ FRAME-AT FILE-BUFFER-SIZE <SMOVE>
   1 CUR-FILE-POINTER +! ;
: POP-FILE ( -- )
   CUR-FILE-POINTER @ 0= ABORT" No File on Stack, Aborted."
   -1 CUR-FILE-POINTER +!
   FILE-SEGMENT @ FRAME-AT CS@ PAD FILE-BUFFER-SIZE <SMOVE>
   PAD 14 FOR DUP @ SWAP 2 + NEXT DROP >FRAME
   PAD 28 + LOAD-NAME 64 CMOVE ;

( The line reader. A quote switches the phrases off and on again; in  )
( comment text nothing is stored, but the phrases still are. A        )
( document's line keeps its line end, as a line feed.                 )
HEADLESS : STORE ( p c -- p' ) SWAP 1 ?ROOM DROP DUP PUSH C! POP 1+ ;
HEADLESS : TAKE ( p c -- p' )
   DUP 34 = IF ?EXPAND @ 0= ?EXPAND ! THEN  ?REMARK @ IF DROP EXIT THEN  STORE ;
HEADLESS : LINE-ENDS? ( c -- c f ) DUP 13 = OVER 26 = OR ;
: NEW-READ-LINE ( -- a n )
   ?EXPAND ON  FBLK @ 0= ABORT" No File is Loading."
   FBLK @ POSITION@ CUR-POS 2!  BASE @ LINE-BASE !  ?REMARK @ LINE-REMARK !
   FIB @ BEGIN CH-READ LINE-ENDS? NOT WHILE DUP 0< IF DROP ELSE TAKE THEN REPEAT
   13 = ?WPLOADING @ AND IF 10 STORE THEN
   FIB @ - DUP #FIB !  FIB @ SWAP ;

: RESET->IN ( -- )
   RETURN-FROM-ANOTHER-FILE @ IF RETURN-FROM-ANOTHER-FILE OFF EXIT THEN 0 >IN ! ;
: -CTRL ( a n -- ) FOR DUP C@ 32 < IF 32 OVER C! THEN 1+ NEXT DROP ;

( The line is still being parsed.                                     )
HEADLESS : IN-LINE? ( h -- f ) FIBH @ =  >IN @ #FIB @ < AND ;
( A line read again is read as it was the first time.                 )
HEADLESS : READ-AGAIN ( -- a n )
   BASE @ PUSH  LINE-BASE @ BASE !  LINE-REMARK @ ?REMARK !
   NEW-READ-LINE  POP BASE ! ;
HEADLESS : BLANK-PARSED ( n -- n ) >IN @ ?DUP IF OVER MIN FIB @ SWAP 32 FILL 0 >IN ! THEN ;
HEADLESS : NEXT-LINE ( -- a n )
   >IN @ IF READ-AGAIN ELSE 1 LINE# +! NEW-READ-LINE THEN BLANK-PARSED ;
( A line of no characters at all ends the file; blank lines are       )
( passed over.                                                        )
: NEW-?REFILL ( h -- a n )
   DUP IN-LINE? IF DROP FIB @ #FIB @ EXIT THEN
   RESET->IN  FIBH !
   BEGIN NEXT-LINE DUP WHILE
      2DUP -CTRL -TRAILING DUP #FIB !  ?DUP IF EXIT THEN DROP
   REPEAT ;
' NEW-?REFILL IS ?REFILL

( A load from a file keeps the file in a frame; a load from the       )
( keyboard or a block keeps BLK and >IN on the return stack. The      )
( interrupted file goes back to the start of the line it was on.      )
HEADLESS : RESUME ( -- )
   RETURN-FROM-ANOTHER-FILE ON  POP-FILE  CUR-POS 2@ FBLK @ >POSITION ;
( The return stack grows down from FFFEh towards the data stack at     )
( 7FFEh and below. Loads nest on it, blocks without bound: a block     )
( that loads itself would run it into the data stack, so a load is    )
( refused once three quarters of it are used.                         )
HEADLESS CODE RP@ ( -- a )  BX PUSH,  BP BX MOV,  NXT,  END-CODE
HEADLESS : ?NESTING ( -- ) RP@ $A000 U< ABORT" Loads are nested too deeply, Aborted." ;
( A load begun from the keyboard or a block keeps there, above BLK    )
( and >IN, the last such load and the number of frames it found, so   )
( that an error can name every source above it.                       )
HEADLESS VARIABLE OUTER-LOAD ( -- a )
HEADLESS : NEST ( i*x cfa -- )
   ?NESTING  FBLK @ IF PUSH-FILE EXECUTE RESUME EXIT THEN
   >IN 2@ PUSH PUSH  OUTER-LOAD @ PUSH  CUR-FILE-POINTER @ PUSH  RP@ OUTER-LOAD !
   EXECUTE  POP DROP POP OUTER-LOAD !  POP POP >IN 2! ;

( Opens the file, reads a document's prefix, interprets the file to   )
( its end and closes it. Every load ends in decimal.                  )
HEADLESS : RUN-FILE ( a -- )
   0 0 CUR-POS 2!  0 0 >FIN 2!  0 0 >IN 2!  0 LINE# !  0 CUR-FONT !
   -1 FONT-SEARCH-POINTER !  0 ATTRIBUTE !  ?REMARK OFF
   KEEP-NAME FOPEN NAME-THE-FILE ABORT" File cannot be found."  FBLK !
   CHECK-SIGNATURE 2DUP D0= NOT DUP ?WPLOADING !
   IF SKIP-PREFIX ELSE 2DROP FBLK @ >BOF THEN
   0 0 INTERPRET  DECIMAL  FBLK @ FCLOSE  RETURN-FROM-ANOTHER-FILE ON ;
: (WPLOAD ( a -- )
   FBLK @ PUSH  ['] RUN-FILE NEST  POP IF EXIT THEN
   0 0 >FIN 2!  0 FIBH !  -1 FONT-SEARCH-POINTER ! ;
( The name is parsed to HERE and given its zero byte there.           )
: WPLOAD ( -- ) 32 WORD DUP COUNT + 0 SWAP C! (WPLOAD ;
: INCLUDE ( -- ) WPLOAD ;
( For names made with FILE-NAME: .                                    )
: FLOAD ( a -- ) (WPLOAD ;

( BLK 0 means that no block is being interpreted, so block 0 cannot   )
( be: the source would be the typed line again, which would load it   )
( again without end.                                                  )
HEADLESS : ?BLOCK-0 ( blk -- blk ) DUP 0= ABORT" Block 0 cannot be loaded, Aborted." ;
( The blocks are interpreted on the caller's stack: the number of the )
( block waits on the return stack while its text runs.                )
HEADLESS : RUN-BLOCKS ( first n -- )
   0 0 >FIN 2!  FOR ?BLOCK-0 DUP PUSH 0 INTERPRET POP 1+ NEXT DROP  DECIMAL ;
: LOAD ( n -- ) 1 ['] RUN-BLOCKS NEST ;
( A range that ends before it starts loads nothing.                   )
: THRU ( first last -- ) OVER - 1+ 0 MAX ['] RUN-BLOCKS NEST ;

( The abort action. Under the return point into the runtime of        )
( ABORT" lies the message; ABORT executed any other way has none, and )
( the report then says so in fixed words.                             )
HEADLESS : MESSAGE ( r1 r2 -- a )
   SWAP [ ' (ABORT") 9 + ] LITERAL = IF EXIT THEN DROP " stopped by ABORT, Aborted." ;
( Every file being loaded is closed and every frame dropped; the      )
( keyboard is the source again.                                       )
HEADLESS : STOP-LOADING ( -- )
   FBLK @ FCLOSE  CUR-FILE-POINTER @ FOR POP-FILE FBLK @ FCLOSE NEXT
   0 0 >FIN 2!  0 0 >IN 2!  -1 FONT-SEARCH-POINTER !  0 CUR-FONT !  0 ATTRIBUTE !
   0 FIBH !  RETURN-FROM-ANOTHER-FILE OFF  FORGET-FONT-PACKETS  OUTER-LOAD OFF ;

( Where the last error happened, for WHERE: the block, 0 when it was  )
( none, and the place and length of the word in its source.           )
VARIABLE ERROR-BLK ( -- a )
VARIABLE ERROR-AT ( -- a )
VARIABLE ERROR-LENGTH ( -- a )
( The word last parsed lies at HERE; >IN stands one past its end and  )
( the delimiter after it.                                             )
HEADLESS : WORD-START ( -- n ) >IN @ 1- HERE C@ - 0 MAX ;
HEADLESS : NOTE-ERROR ( -- )
   BLK @ ERROR-BLK !  WORD-START ERROR-AT !  HERE C@ ERROR-LENGTH ! ;

( A line of source with a mark under the word at offset k in it: a    )
( line longer than the mark's row is shown in a window round the word. )
HEADLESS : WINDOW ( n k -- w ) 16 - SWAP 64 - MIN 0 MAX ;
: .MARKED ( a n k len -- )
   PUSH 2DUP WINDOW DUP PUSH -  ROT I +  ROT I - 64 MIN
   CR TYPE CR SPACES  POP DROP POP 1 MAX 64 MIN FOR 94 EMIT NEXT ;

( The line after the report names where the error happened: the file  )
( and its line, or the block and its line, 0 to 15 as the editor      )
( counts them; then each load above it, innermost first. Frames hold  )
( the files interrupted by a load, the return stack the blocks; a     )
( load from the keyboard ends the chain. A long chain is cut short.   )
HEADLESS VARIABLE #PLACES ( -- a )
HEADLESS VARIABLE NEXT-RECORD ( -- a )
HEADLESS VARIABLE NEXT-FRAME ( -- a )
HEADLESS : .PLACE ( -- )
   #PLACES @ IF ." , loaded from " ELSE CR ." in " THEN  1 #PLACES +! ;
HEADLESS : .FILE-AT ( name line -- ) .PLACE SWAP TYPE$ ?DUP IF ."  line " 0 U.R THEN ;
HEADLESS : .BLOCK-AT ( blk k -- ) .PLACE ." block " SWAP 0 U.R ."  line " 64 U/ 0 U.R ;
HEADLESS : .SOURCE ( -- )
   BLK @ ?DUP IF WORD-START 1023 MIN .BLOCK-AT EXIT THEN
   FBLK @ IF LOAD-NAME LINE# @ .FILE-AT THEN ;
( Cell i of such a load's record on the return stack, which lies in   )
( the stack segment, 2000h paragraphs up: 0 the number of frames, 1   )
( the record before, 2 BLK, 3 >IN, which stands one past the end of   )
( the load command.                                                   )
HEADLESS : RECORD@ ( i -- x ) 2* NEXT-RECORD @ +  CS@ $2000 + SWAP L@ ;
HEADLESS : .RECORD ( -- f )
   2 RECORD@ 3 RECORD@  1 RECORD@ DUP NEXT-RECORD @ SWAP U< AND NEXT-RECORD !
   OVER IF 2 - 0 MAX 1023 MIN .BLOCK-AT -1 EXIT THEN 2DROP 0 ;
HEADLESS : .FRAME ( -- f )
   -1 NEXT-FRAME +!  FILE-SEGMENT @ NEXT-FRAME @ FILE-BUFFER-SIZE *
   CS@ PAD FILE-BUFFER-SIZE <SMOVE>  PAD 28 + PAD 26 + @ .FILE-AT -1 ;
( A load kept on the return stack when k frames stood is inner to     )
( every frame below k. A record above the top of the return stack is  )
( gone, for a break empties it: the chain ends there, cut short.      )
HEADLESS : GONE? ( -- f ) NEXT-RECORD @ DUP IF RP@ SWAP U< NOT THEN ;
HEADLESS : .OUTER ( -- f )
   GONE? IF ." , ..." 0 EXIT THEN
   NEXT-RECORD @ IF 0 RECORD@ NEXT-FRAME @ < NOT IF .RECORD EXIT THEN THEN
   NEXT-FRAME @ IF .FRAME EXIT THEN 0 ;
HEADLESS : MORE? ( -- f ) NEXT-FRAME @  NEXT-RECORD @ IF 2 RECORD@ OR THEN ;
HEADLESS : .LOADS ( -- )
   #PLACES OFF  .SOURCE  OUTER-LOAD @ NEXT-RECORD !  CUR-FILE-POINTER @ NEXT-FRAME !
   BEGIN #PLACES @ 6 < WHILE .OUTER NOT IF EXIT THEN REPEAT
   GONE? MORE? OR IF ." , ..." THEN ;
( A typed line wider than the screen is shown with the mark.          )
HEADLESS : .TYPED ( -- )
   BLK @ FBLK @ OR CUR-FILE-POINTER @ OR OUTER-LOAD @ OR IF EXIT THEN
   #TIB @ 80 < IF EXIT THEN  TIB @ #TIB @ ERROR-AT @ ERROR-LENGTH @ .MARKED ;

( A program that lays the screen out itself, as the editor does, puts )
( the cursor where the report belongs.                                )
DEFER BEFORE-REPORT ( -- )  ' NOP IS BEFORE-REPORT
: NEW-(ABORT ( -- )
   ['] DEFAULT-EMIT 1+ @ ['] EMIT 1+ !
   POP POP MESSAGE  BLK @ PUSH  NOTE-ERROR  BEFORE-REPORT
   HERE TYPE$ SPACE TYPE$  .LOADS .TYPED  STOP-LOADING
   SP!  POP ?DUP 0= IF SP! THEN  QUIT ;

( QUIT goes back to the keyboard from anywhere, from a listing left   )
( with Escape too. When that listing ran in a file being loaded, the  )
( files are closed as an error closes them; else the next typed line  )
( would be passed over for the rest of the file.                      )
HEADLESS : KEYBOARD-QUIT ( -- )
   FBLK @ CUR-FILE-POINTER @ OR IF STOP-LOADING THEN  OUTER-LOAD OFF  (QUIT ;
' KEYBOARD-QUIT IS QUIT

( The font pool's segment and the frames' segment lie these numbers   )
( of paragraphs above the system's own.                               )
$1000 CONSTANT FONT-PARAGRAPHS ( -- n )
$3000 CONSTANT FRAME-PARAGRAPHS ( -- n )
( At every start: the segments beside the system's own, and no file   )
( being loaded, whatever the image held when it was saved.            )
HEADLESS : LOADING-RESET ( -- )
   CS@ FONT-PARAGRAPHS + FONT-SEGMENT !  CS@ FRAME-PARAGRAPHS + FILE-SEGMENT !
   0 0 >FIN 2!  0 FIBH !  0 CUR-FILE-POINTER !  RETURN-FROM-ANOTHER-FILE OFF
   OUTER-LOAD OFF ;
