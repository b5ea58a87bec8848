( Block buffers.                                                      )
( Four 1024-byte buffers fill the top of the segment, buffer n at     )
( 10000h - 1024 * n - 1024. Cell n of BUFFERS holds the number of the )
( block in buffer n, bit 15 set when it was changed; 7FFFh marks an   )
( empty buffer. PREV is the buffer used last, which replacement never )
( takes; OLDEST the buffer taken last, after which the next is sought. )

DECIMAL

( A buffer's cell: the block number in the low 15 bits, the update    )
( flag in the top one, and the empty marker, which no block number    )
( reaches.                                                            )
$7FFF EQU BLOCK-BITS ( -- x )
$8000 EQU UPDATE-BIT ( -- x )
$7FFF EQU NO-BLOCK ( -- x )

HEADLESS : BUF-ADDR ( n -- a ) -1024 * 1024 - ;
HEADLESS : HOLDS? ( blk n -- f ) BUFFERS @ BLOCK-BITS AND = ;

( A hit returns from BLOCK itself: the loop index and BLOCK's return  )
( point are dropped. Numbers from NO-BLOCK up name no block; they are )
( never found, so that LBLK refuses them instead of a buffer          )
( answering for another block.                                        )
HEADLESS : FIND-BUFFER ( blk -- blk )
   DUP NO-BLOCK U< IF NB 1+ FOR DUP I HOLDS? IF
      DROP I DUP PREV ! BUF-ADDR POP POP 2DROP EXIT THEN NEXT THEN ;

( The next buffer in turn that is not PREV.                           )
HEADLESS : AFTER-OLDEST ( -- n ) OLDEST @ BEGIN 1+ NB AND DUP PREV @ = NOT UNTIL ;
( Empties buffer n before anything is written from it, so that a      )
( write that aborts leaves no buffer claiming a block it lost. Breaks )
( are held until its change is written, or found to be none, so that  )
( a break never loses it.                                             )
HEADLESS : VACATE ( n -- old ) HOLD-BREAKS BUFFERS DUP @ NO-BLOCK ROT ! ;
( The next buffer in turn becomes PREV and OLDEST, emptied.           )
HEADLESS : TAKE-NEXT ( -- a old )
   AFTER-OLDEST DUP OLDEST ! DUP PREV ! DUP BUF-ADDR SWAP VACATE ;
( A clean buffer needs no writing: NEXT-BUFFER then returns straight  )
( to the caller of (BUFFER.                                           )
HEADLESS : NEXT-BUFFER ( blk -- blk a | blk a old )
   TAKE-NEXT DUP 0< IF EXIT THEN DROP ALLOW-BREAKS POP DROP ;

( Leaves the unit's file positioned at the block.                     )
HEADLESS : SEEK-BLOCK ( blk -- h ) LBLK SWAP 1024 M* ROT DUP PUSH >POSITION POP ;

( The write-back goes on past a failure: the flag is true when a      )
( changed block could not be written whole, because it no longer      )
( exists, its unit is closed, DOS refused or the disk was full. Such  )
( a block is named, with what of it reached the disk, and its change  )
( is lost. u is the number of its bytes in the file.                  )
HEADLESS : WRITE-AT ( a k h -- u )
   SWAP 1024 M* ROT DUP PUSH (>POSITION IF POP 2DROP 0 EXIT THEN
   1024 POP $4000 DOS IF DROP 0 THEN ;
HEADLESS : (WRITE-OUT ( a old -- u )
   BLOCK-BITS AND 1000 U/MOD 2DUP IN-UNIT? IF HANDLE @ WRITE-AT EXIT THEN
   2DROP DROP 0 ;
( Block numbers are decimal, whatever BASE holds.                     )
HEADLESS : .LOST ( blk u -- )
   SWAP CR ." block " BASE @ SWAP DECIMAL . BASE !
   IF ." written in part" ELSE ." not written" THEN ;
HEADLESS : WRITE-BACK ( a old -- err )
   DUP 0< NOT IF 2DROP 0 EXIT THEN
   2DUP (WRITE-OUT DUP 1024 = IF DROP 2DROP 0 EXIT THEN
   ROT DROP SWAP BLOCK-BITS AND SWAP .LOST -1 ;
( Any change that was lost is reported once more, as an error.        )
HEADLESS : ?LOST ( err -- ) DUP IF CR THEN ABORT" write error" ;

( A buffer taken for another block writes its change back first; one  )
( that cannot be written is named as FLUSH names it, and the block    )
( asked for is not given.                                             )
HEADLESS : WRITE-OUT ( a old -- ) WRITE-BACK ALLOW-BREAKS ?LOST ;
HEADLESS : (BUFFER ( blk -- blk a ) NEXT-BUFFER OVER SWAP WRITE-OUT ;

( Past the end of a short last block the buffer reads as blanks, not  )
( as what it held before.                                             )
HEADLESS : BLANK-REST ( a -- ) #BYTES-READ @ DUP PUSH + 1024 POP - 32 FILL ;
HEADLESS : READ-BLOCK ( blk a -- blk a )
   OVER SEEK-BLOCK OVER 1024 ROT FILE-READ DUP BLANK-REST ;
HEADLESS : ASSIGN-BUFFER ( blk a -- a ) SWAP OLDEST @ DUP PREV ! BUFFERS ! ;

( BUFFER never leaves a second buffer claiming its block, which a     )
( later BLOCK could find with old text: the other claim is given up,  )
( its change written first.                                           )
HEADLESS : RELEASE ( n -- )
   DUP VACATE DUP 0< IF SWAP BUF-ADDR SWAP WRITE-OUT ELSE 2DROP ALLOW-BREAKS THEN ;
HEADLESS : DISOWN ( blk -- blk ) NB 1+ FOR DUP I HOLDS? IF I RELEASE THEN NEXT ;
( A buffer never claims a block that does not exist.                  )
: BUFFER ( blk -- a ) DUP LBLK 2DROP DISOWN (BUFFER ASSIGN-BUFFER ;
: BLOCK ( blk -- a ) FIND-BUFFER (BUFFER READ-BLOCK ASSIGN-BUFFER ;
( A buffer that holds no block has no change to mark.                 )
: UPDATE ( -- )
   PREV @ BUFFERS DUP @ DUP NO-BLOCK = IF 2DROP EXIT THEN UPDATE-BIT OR SWAP ! ;

( Four replacements visit every buffer once, writing the changed ones )
( and leaving each empty. A block that cannot be written keeps none   )
( of the others from the disk.                                        )
HEADLESS : RETIRE-NEXT ( -- err ) TAKE-NEXT WRITE-BACK ALLOW-BREAKS ;
HEADLESS : RETIRE-ALL ( -- err ) 0 NB 1+ FOR RETIRE-NEXT OR NEXT ;
: FLUSH ( -- ) RETIRE-ALL ?LOST ;
( BYE always leaves, once it has named what it could not write; the   )
( program's return code then tells a script that a change was lost.   )
1 EQU LOST-CODE ( -- n )
: BYE ( -- ) RETIRE-ALL IF CR LOST-CODE ELSE 0 THEN (LEAVE ;
( Every cell says block 0 unchanged, so the flush writes nothing.     )
: EMPTY-BUFFERS ( -- ) PREV 12 0 FILL FLUSH ;

( A unit gives up its blocks: each buffer holding one is emptied, its )
( change written back first.                                          )
HEADLESS : RETIRE ( n -- err ) DUP BUF-ADDR SWAP VACATE WRITE-BACK ALLOW-BREAKS ;
HEADLESS : UNIT'S? ( u n -- f ) BUFFERS @ BLOCK-BITS AND >UNIT# = ;
HEADLESS : (RELEASE-BLOCKS ( u -- )
   0 NB 1+ FOR OVER I UNIT'S? IF I RETIRE OR THEN NEXT NIP ?LOST ;
' (RELEASE-BLOCKS IS RELEASE-BLOCKS

( The source is read before the target is claimed: a source that      )
( cannot be read leaves the target alone, and a block copied onto     )
( itself keeps its text.                                              )
: COPY ( from to -- ) SWAP BLOCK SWAP BUFFER 1024 CMOVE UPDATE FLUSH ;
( The last block first, so that a range can move up over itself.      )
: COPIES ( from to n -- ) FOR 2DUP I + SWAP I + SWAP COPY NEXT 2DROP ;
: CLEAR ( blk -- ) BLOCK 1024 32 FILL UPDATE ;
: HEAVY? ( blk -- n ) BLOCK 1024 -TRAILING NIP ;

( One step of SETTLE: src moves down onto dst when dst is blank.      )
HEADLESS : CLOSE-UP ( dst src -- dst' src )
   OVER HEAVY? IF 1 +UNDER EXIT THEN
   DUP HEAVY? IF 2DUP SWAP COPY DUP CLEAR 1 +UNDER THEN ;
: SETTLE ( first last -- ) OVER - 0 MAX SWAP DUP ROT FOR 1+ CLOSE-UP NEXT 2DROP ;

HEADLESS : BLANK-AT? ( first b -- first b f ) 2DUP > IF 0 ELSE DUP HEAVY? 0= THEN ;
HEADLESS : TEXT-BLOCKS ( u -- n ) RANGE BEGIN BLANK-AT? WHILE 1- REPEAT SWAP - 1+ ;
HEADLESS : CUT ( u n -- ) 1024 M* ROT DUP PUSH HANDLE @ SET-FILE-SIZE POP ?OPEN ;
( A unit of more than 1000 blocks is left whole: its blocks past 999  )
( have no block numbers, so nothing tells whether they hold text.     )
: CHOP ( u -- ) FLUSH DUP #BLOCKS @ 1000 SWAP U< IF DROP ELSE DUP TEXT-BLOCKS CUT THEN ;
