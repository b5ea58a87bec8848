( Unit files and DOS handle I/O.                                      )
( Every disk access goes through these words. Each wraps one DOS      )
( handle service and turns its failure into an abort with a short     )
( message; the open and create words leave the decision to the caller. )
( Above them sits FILES: sixteen units, each a DOS file kept open and )
( seen as a run of 1024-byte blocks. Block b is block b mod 1000 of   )
( unit b / 1000.                                                      )

DECIMAL

15 CONSTANT MAX-FILES ( -- 15 ) ( the highest unit number )

( The default names are laid last unit first, so that the table below )
( takes them off the stack in unit order.                             )
" YOURFILE.SCR"  " VORNE.DOW"  " VORNE.SCR"

( A row a unit: handle, block count, name. Every unit stays closed    )
( until the boot runs OPEN-FILES.                                     )
CREATE FILES ( -- a )
   -1 , 0 , ,      -1 , 0 , ,      -1 , 0 , ,
   -1 , 0 , 0 ,    -1 , 0 , 0 ,    -1 , 0 , 0 ,    -1 , 0 , 0 ,
   -1 , 0 , 0 ,    -1 , 0 , 0 ,    -1 , 0 , 0 ,    -1 , 0 , 0 ,
   -1 , 0 , 0 ,    -1 , 0 , 0 ,    -1 , 0 , 0 ,    -1 , 0 , 0 ,
   -1 , 0 , 0 ,

: >UNIT# ( blk -- u ) 1000 U/ ;
( Only units 0 to 15 have a row: a unit number past them is refused   )
( before anything reads or writes beyond the table. Every word that   )
( takes a unit comes through here.                                    )
HEADLESS : ?UNIT ( u -- u ) MAX-FILES OVER U< ABORT" bad unit# " ;
: HANDLE ( u -- a ) ?UNIT 6 * FILES + ;
: #BLOCKS ( u -- a ) HANDLE 2 + ;
: FNAME ( u -- a ) HANDLE 4 + ;
: RANGE ( u -- first last ) DUP 1000 * SWAP #BLOCKS @ OVER + 1- ;

( Only units 0 to 15 exist; k counts from 0 inside the unit.          )
HEADLESS : IN-UNIT? ( k u -- f )
   DUP MAX-FILES 1+ U< IF #BLOCKS @ U< ELSE 2DROP 0 THEN ;
: LBLK ( blk -- k h )
   1000 U/MOD 2DUP IN-UNIT? NOT ABORT" bad block# " HANDLE @ ;

( The unit table. A unit past the table has no file to name.         )
: .FILE ( u -- ) MAX-FILES OVER U< IF DROP EXIT THEN FNAME @ ?DUP IF TYPE$ THEN ;
HEADLESS : .FIRST ( u -- )
   DUP FNAME @ IF RANGE DROP 8 .R ELSE DROP 8 SPACES THEN ;
HEADLESS : .LAST ( u -- )
   DUP HANDLE @ 0< IF DROP 8 SPACES ELSE RANGE NIP 8 .R THEN ;
HEADLESS : .UNIT ( u -- )
   CR DUP 4 .R DUP .FIRST DUP .LAST DUP HANDLE @ 8 .R 4 SPACES .FILE ;
: .FILES ( -- ) CR ." UNIT     1ST    LAST  HANDLE    FILE"
   MAX-FILES 1+ FOR MAX-FILES I - .UNIT NEXT SPACE ;

( Positions are doubles, low cell below high cell.                    )
: >EOF ( h -- ) 0 0 ROT $4202 DOS NIP ABORT" >EOF error" ;
: POSITION@ ( h -- d ) 0 0 ROT $4201 DOS2 ABORT" pos error" SWAP ;
HEADLESS : (>POSITION ( d h -- err ) $4200 DOS NIP ;
: >POSITION ( d h -- ) (>POSITION ABORT" pos error" ;
: >BOF ( h -- ) 0 0 ROT >POSITION ;
: +POSITION ( n h -- ) PUSH DUP 0< POP $4201 DOS NIP ABORT" pos error" ;

( Handle 0 is the keyboard: it is never closed. A failed close is of  )
( no consequence and is not reported.                                 )
: FCLOSE ( h -- ) ?DUP IF 0 0 ROT $3E00 DOS 2DROP THEN ;
( Before a unit is closed or named anew, the block buffers write its  )
( changed blocks back to its file and give up all of its blocks, so   )
( that no change goes to another file and no buffer answers for a     )
( block of another file. The buffers come later in the build.         )
HEADLESS DEFER RELEASE-BLOCKS ( u -- )
: ?CLOSE ( u -- ) DUP RELEASE-BLOCKS HANDLE DUP @ FCLOSE -1 SWAP ! ;
: FOPEN ( a -- h err ) 1+ 0 0 $3D02 DOS ;
: FMAKE ( a -- h err ) 1+ 0 0 $3C00 DOS ;

( A partial last block counts whole. A file of 65536 blocks or more   )
( has no count in a cell: the flag is then false.                     )
HEADLESS : ROUND-UP ( rem quot -- n f ) SWAP IF 1+ DUP 0= NOT ELSE -1 THEN ;
HEADLESS : >BLOCKS ( d -- n f )
   DUP 1024 U< IF 1024 UM/MOD ROUND-UP ELSE 2DROP 0 0 THEN ;

( A file too long to count is closed again, so that no block number   )
( reaches it through a wrong count.                                   )
HEADLESS : COUNT-BLOCKS ( u -- )
   DUP HANDLE @ DUP >EOF POSITION@ >BLOCKS IF SWAP #BLOCKS ! ELSE DROP ?CLOSE THEN ;
HEADLESS : OPEN-NAME ( u a -- )
   FOPEN IF 2DROP ELSE OVER HANDLE ! COUNT-BLOCKS THEN ;
( A file that cannot be opened leaves its unit closed, silently.      )
: ?OPEN ( u -- ) DUP ?CLOSE DUP FNAME @ ?DUP IF OPEN-NAME ELSE DROP THEN ;
: OPEN? ( u -- f ) DUP HANDLE @ 0< NOT SWAP FNAME @ 0= NOT AND ;
: EXISTS? ( u -- f ) DUP ?OPEN DUP OPEN? SWAP #BLOCKS @ 0= NOT AND ;
: MAKE ( u -- ) DUP ?CLOSE DUP FNAME @ ?DUP 0= ABORT" MAKE error"
   FMAKE ABORT" MAKE error" OVER HANDLE ! ?OPEN ;
( A file too long to open as a unit still holds its data: ?MAKE      )
( leaves it as it is.                                                 )
HEADLESS : LONG-FILE? ( a -- f )
   FOPEN IF DROP 0 ELSE DUP DUP >EOF POSITION@ >BLOCKS NIP NOT SWAP FCLOSE THEN ;
HEADLESS : KEEP? ( u -- f )
   DUP EXISTS? IF DROP -1 ELSE FNAME @ ?DUP IF LONG-FILE? ELSE 0 THEN THEN ;
: ?MAKE ( u -- ) DUP KEEP? IF DROP ELSE MAKE THEN ;

( Fewer bytes written than asked means the disk is full.              )
HEADLESS : (FILE-WRITE ( a n h -- err ) OVER PUSH $4000 DOS SWAP POP U< OR ;
: FILE-WRITE ( a n h -- ) (FILE-WRITE ABORT" write error" ;
: FILE-SIZE ( h -- d ) DUP >EOF POSITION@ ;
( DOS cuts or extends a file to where a write of 0 bytes is made.     )
: SET-FILE-SIZE ( d h -- ) DUP PUSH >POSITION PAD 0 POP FILE-WRITE ;
( The caller re-opens the unit to count the new blocks.               )
: MORE ( n h -- )
   PAD 1024 32 FILL DUP >EOF SWAP FOR DUP PAD 1024 ROT FILE-WRITE NEXT DROP ;

VARIABLE #BYTES-READ ( -- a )
: EOF? ( -- f ) #BYTES-READ @ 0= ;
( A short count, or none, at the end of the file is no error.         )
: FILE-READ ( a n h -- ) $3F00 DOS ABORT" read error" #BYTES-READ ! ;

: CLOSE-FILES ( -- ) MAX-FILES 1+ FOR I ?CLOSE NEXT ;
( Forgets every unit without closing its DOS file: the zero handles   )
( left in the table are never closed. The blocks go back to their     )
( files first, while the table still names them.                      )
: RESET-FILES ( -- )
   MAX-FILES 1+ FOR I RELEASE-BLOCKS NEXT
   FILES MAX-FILES 1+ 6 * 0 FILL CLOSE-FILES ;
: OPEN-FILES ( -- ) CLOSE-FILES MAX-FILES 1+ FOR MAX-FILES I - ?OPEN NEXT ;

( FILE-NAME: name filename keeps the file name, zero byte behind, in  )
( the new word's body.                                                )
: FILE-NAME: ( -- ) CREATE 32 STRING 0 C, ;
: UNIT ( a u -- ) DUP ?CLOSE FNAME ! ;
: OPEN ( a u -- ) 2DUP UNIT SWAP 0= ABORT" no name "
   DUP ?OPEN HANDLE @ 0< ABORT" OPEN err " ;
