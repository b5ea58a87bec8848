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

( A frame: thirteen cells of state, then the file's name for the      )
( messages that name it. 728 frames fill the segment; a load that     )
( would need one more is refused before anything of it is done.      )
90 CONSTANT FILE-BUFFER-SIZE ( -- 90 )
HEADLESS : FRAME-AT ( -- ofs ) CUR-FILE-POINTER @ FILE-BUFFER-SIZE * ;
HEADLESS : FRAME> ( -- x1 ... x13 )
   ?WPLOADING @  BLK @  >IN @  FBLK @  >FIN @  #FIB @  CUR-POS 2@
   CUR-FONT @  FONT-SEARCH-POINTER @  ATTRIBUTE @  LINE-BASE @  LINE-REMARK @ ;
HEADLESS : >FRAME ( x1 ... x13 -- )
   LINE-REMARK !  LINE-BASE !  ATTRIBUTE !  FONT-SEARCH-POINTER !  CUR-FONT !
   CUR-POS 2!  #FIB !  >FIN !  FBLK !  >IN !  BLK !  ?WPLOADING ! ;
: PUSH-FILE ( -- )
   CUR-FILE-POINTER @ 65535 FILE-BUFFER-SIZE U/ U< NOT
   ABORT" Files are nested too deeply, Aborted."
   FRAME> PAD 26 + 13 FOR 2 - SWAP OVER ! NEXT DROP
   LOAD-NAME PAD 26 + 64 CMOVE
   CS@ PAD FILE-SEGMENT @ FRAME-AT FILE-BUFFER-SIZE <SMOVE>
   1 CUR-FILE-POINTER +! ;
: POP-FILE ( -- )
   CUR-FILE-POINTER @ 0= ABORT" No File on Stack, Aborted."
   -1 CUR-FILE-POINTER +!
   FILE-SEGMENT @ FRAME-AT CS@ PAD FILE-BUFFER-SIZE <SMOVE>
   PAD 13 FOR DUP @ SWAP 2 + NEXT DROP >FRAME
   PAD 26 + LOAD-NAME 64 CMOVE ;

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
HEADLESS : NEXT-LINE ( -- a n ) >IN @ IF READ-AGAIN ELSE NEW-READ-LINE THEN BLANK-PARSED ;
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
HEADLESS : NEST ( i*x cfa -- )
   ?NESTING  FBLK @ IF PUSH-FILE EXECUTE RESUME EXIT THEN
   >IN 2@ PUSH PUSH EXECUTE POP POP >IN 2! ;

( Opens the file, reads a document's prefix, interprets the file to   )
( its end and closes it. Every load ends in decimal.                  )
HEADLESS : RUN-FILE ( a -- )
   0 0 CUR-POS 2!  0 0 >FIN 2!  0 0 >IN 2!  0 CUR-FONT !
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
   0 FIBH !  RETURN-FROM-ANOTHER-FILE OFF  FORGET-FONT-PACKETS ;
( A program that lays the screen out itself, as the editor does, puts )
( the cursor where the report belongs.                                )
DEFER BEFORE-REPORT ( -- )  ' NOP IS BEFORE-REPORT
: NEW-(ABORT ( -- )
   ['] DEFAULT-EMIT 1+ @ ['] EMIT 1+ !
   POP POP MESSAGE  BLK @ PUSH  STOP-LOADING  BEFORE-REPORT
   HERE TYPE$ SPACE TYPE$
   SP!  POP ?DUP 0= IF SP! THEN  QUIT ;

( QUIT goes back to the keyboard from anywhere, from a listing left   )
( with Escape too. When that listing ran in a file being loaded, the  )
( files are closed as an error closes them; else the next typed line  )
( would be passed over for the rest of the file.                      )
HEADLESS : KEYBOARD-QUIT ( -- )
   FBLK @ CUR-FILE-POINTER @ OR IF STOP-LOADING THEN  (QUIT ;
' KEYBOARD-QUIT IS QUIT

( The font pool's segment and the frames' segment lie these numbers   )
( of paragraphs above the system's own.                               )
$1000 CONSTANT FONT-PARAGRAPHS ( -- n )
$3000 CONSTANT FRAME-PARAGRAPHS ( -- n )
( At every start: the segments beside the system's own, and no file   )
( being loaded, whatever the image held when it was saved.            )
HEADLESS : LOADING-RESET ( -- )
   CS@ FONT-PARAGRAPHS + FONT-SEGMENT !  CS@ FRAME-PARAGRAPHS + FILE-SEGMENT !
   0 0 >FIN 2!  0 FIBH !  0 CUR-FILE-POINTER !  RETURN-FROM-ANOTHER-FILE OFF ;
