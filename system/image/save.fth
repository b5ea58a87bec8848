( Saving the system as a DOS executable, and starting it again.       )

( Every start of a saved system: the font pool and the frames sit at  )
( fixed distances above the code, wherever DOS loaded it, and no file )
( is being saved.                                                     )
: EXE-BOOT ( -- )
   GET-CODE-SEGMENT DUP FONT-PARAGRAPHS + FONT-SEGMENT !  FRAME-PARAGRAPHS + FILE-SEGMENT !
   NO-SAVE
   CR ." Vorne Document Source 1.0"
   CR CR ." WordPerfect documents as program source, on top of"  (BOOT ;

( The header into the prefix, filled in for the pool of this save.    )
: LAY-HEADER ( -- )
   EXE-HEADER HEADER-ADDRESS HEADER-LENGTH CMOVE
   TOTAL-FILE-SIZE FILE-LENGTH-BYTE !  FILE-LENGTH-BLOCK !
   MEMORY-MINIMUM FILE-MEMORY-MINIMUM ! ;

( A saved system always has its stack segment STACK-PARAGRAPHS above  )
( its code and boots through EXE-BOOT; the running one keeps its own. )
: PATCH-FOR-SAVING ( -- )
   STACK-PARAGRAPHS STACK-DISTANCE PATCH KEPT-DISTANCE !
   ['] EXE-BOOT ['] BOOT 1+ PATCH KEPT-BOOT !  PATCHED ON ;

( Header and image from 00E0h in one piece, then the pool.            )
: (SAVE-EXE ( a -- )
   ?POOL-FITS  CREATE-FILE BEGIN-WRITING PUSH  PATCH-FOR-SAVING  LAY-HEADER
   HEADER-ADDRESS $FF20 GET-CODE-SEGMENT I WRITE-EXE
   0 FONT-POINTER @ FONT-SEGMENT @ POP WRITE-EXE
   END-WRITING ;
: SAVE-EXE ( "name" -- ) FILE-NAME (SAVE-EXE ;
: SAVE ( "name" -- ) SAVE-EXE ;

( Bytes from to to, both included, without a header.                  )
: SAVEM ( from to "name" -- )
   OVER - 1+  FILE-NAME CREATE-FILE BEGIN-WRITING PUSH CS@ POP
   WRITTEN? NOT ABORT" write error"  END-WRITING ;
