( The assembler of the target is the system's own, loaded once more   )
( over the four words below, so that its instruction words lay into   )
( the target while a run of the metacompiler lasts. At other times    )
( the words are the system's, so that the assembler's defining words  )
( lay their tables in the dictionary as ever. Its names are those of  )
( the system's assembler: the warnings that say so are kept quiet.    )

VARIABLE ASSEMBLING ( -- a ) ( true while a run lays into the target )
( The target assembler's state, for the metacompiler's own checks.    )
DEFER ASM-AT-REST? ( -- f )
DEFER ASM-RESTART ( -- )
: QUIETLY ( -- ) ['] DROP ['] EMIT 1+ ! ;
: ALOUD ( -- ) ['] DEFAULT-EMIT 1+ @ ['] EMIT 1+ ! ;

QUIETLY MARK-FORTH
: HERE ( -- a ) ASSEMBLING @ IF THERE EXIT THEN HERE ;
: C, ( c -- ) ASSEMBLING @ IF TC, EXIT THEN C, ;
: , ( x -- ) ASSEMBLING @ IF T, EXIT THEN , ;
: C! ( c a -- ) ASSEMBLING @ IF TC! EXIT THEN C! ;
