( Attributes and fonts at the boundaries of compiled text. A stretch  )
( of compiled text, from : ] CODE or :: to ; [ END-CODE or ;; , must  )
( end with the attribute and font it began with: the phrases it holds )
( replay when it runs, and what they leave on would stay on. A ::     )
( definition runs with the attribute, font and font list of its own   )
( text and gives the caller's back when it ends.                      )

( Machine code for what the headerless runtimes do: a :: word's code  )
( field jumps to (DOCOL, and its body holds (LIT.                     )
CODE (DOCOL ( -- )
   SWITCH,  SI PUSH,  SWITCH,  AX SI XCHG,  3 #, SI ADD,  NXT,
END-CODE
CODE (LIT ( -- x )
   BX PUSH,  AX LODS,  AX BX MOV,  NXT,
END-CODE

( Seen from the colon word that calls them: a cell put beneath, or    )
( taken from beneath, that word's own return point.                   )
CODE PUSH2ND ( x -- ) ( R: r -- x r )
   SWITCH,  AX POP,  BX PUSH,  AX PUSH,  SWITCH,  BX POP,  NXT,
END-CODE
CODE POP2ND ( -- x ) ( R: x r -- r )
   BX PUSH,  SWITCH,  AX POP,  BX POP,  AX PUSH,  SWITCH,  NXT,
END-CODE

( The three cells lie on the caller's return stack, above its return  )
( point, until RESTORE-FONT-AND-ATTRIBUTE takes them back.            )
: SAVE-FONT-AND-ATTRIBUTE ( -- )
   FONT-SEARCH-POINTER @ PUSH2ND  CUR-FONT @ PUSH2ND  ATTRIBUTE @ PUSH2ND ;
: RESTORE-FONT-AND-ATTRIBUTE ( -- )
   POP2ND ATTRIBUTE !  POP2ND CUR-FONT !  POP2ND FONT-SEARCH-POINTER ! ;

( Where a stretch of compiled text begins.                            )
: RECORD-DEFAULTS ( -- ) CUR-FONT @ DEFAULT-FONT !  ATTRIBUTE @ DEFAULT-ATT ! ;
: ATTRIBUTE-MOVED? ( -- f ) ATTRIBUTE @ DEFAULT-ATT @ = NOT ;
: FONT-MOVED? ( -- f ) CUR-FONT @ DEFAULT-FONT @ = NOT ;
: ?COLON-KEPT ( -- )
   ATTRIBUTE-MOVED? ABORT" Attribute not reset before end of colon definition, Aborted."
   FONT-MOVED? ABORT" Font not reset before end of colon definition, Aborted." ;
: ?INTERPRETING-KEPT ( -- )
   ATTRIBUTE-MOVED? ABORT" Attribute not reset before changing to interpretion, Aborted."
   FONT-MOVED? ABORT" Font not reset to default before changing to interpretion, Aborted." ;
: ?CODE-KEPT ( -- )
   ATTRIBUTE-MOVED? ABORT" Attribute not reset before end of CODE definition, Aborted."
   FONT-MOVED? ABORT" Font not reset to default before end of CODE definition, Aborted." ;

( A phrase right after a defining word would become the new word's    )
( name. The phrases are passed over, so that the report shows the     )
( name that was meant.                                                )
: WPF? ( -- f ) HERE " wpf" 4 COMP 0= ;
: ?WPF-NAME ( -- )
   WPF? IF
      BEGIN 32 WORD DROP  32 WORD DROP  32 WORD DROP  WPF? NOT UNTIL
      -1 REFUSING ABORT" cannot change font/attribute immediate after defining word, Aborted."
   THEN ;
: NEW-(HEAD ( -- ) LAY-NAME ?WPF-NAME LINK-NAME ;
' NEW-(HEAD IS HEADER

( A :: body ends with the cells that give the caller's state back, so )
( a :: word must end with ;; and a : word with ; or the return stack  )
( is unbalanced when it runs.                                         )
VARIABLE ?DOUBLE-COLON ( -- a )
: ?DOUBLE-END ( -- ) ?DOUBLE-COLON @ NOT ABORT" Definition begun with : not ended with ;, Aborted." ;
: ?PLAIN-END ( -- ) ?DOUBLE-COLON @ ABORT" Definition begun with :: not ended with ;;, Aborted." ;

( An EXIT in a :: body leaves early, past the cells that ;; lays: it   )
( gives the caller's state back first, as ;; does; an EXIT that       )
( COMPILE lays elsewhere is left as it is. A :: body is compiled by a )
( loop of its own that knows this, and is ] in all else.              )
| : EARLY-EXIT? ( cfa -- f ) ['] EXIT =  HERE 2 - @ ['] COMPILE = NOT AND ;
| : ,EXIT ( cfa -- ) DUP EARLY-EXIT? IF COMPILE RESTORE-FONT-AND-ATTRIBUTE THEN ,A ;
| : ]:: ( -- )
   BEGIN 4 -' IF 2 -FIND IF NUMBER \ LITERAL ELSE ,EXIT THEN ELSE EXECUTE THEN AGAIN ;

( The plain ; and [ leave the compile loop by dropping the return      )
( point of their caller. Dropping ours first makes the compile loop   )
( their caller again.                                                 )
COMPILER
( The part before DOES> ends there, without the cells of ;; , and the  )
( part after it runs without the caller's state kept: neither fits a  )
( :: word.                                                            )
: DOES> ( -- ) ?DOUBLE-COLON @ ABORT" DOES> cannot be used in a :: definition, Aborted." \ DOES> ;
: ;; ( -- )
   ?DOUBLE-END ?COLON-KEPT  COMPILE RESTORE-FONT-AND-ATTRIBUTE  ?DOUBLE-COLON OFF
   POP DROP \ ; ;
: ; ( -- ) ?PLAIN-END ?COLON-KEPT  POP DROP \ ; ;
: [ ( -- ) ?INTERPRETING-KEPT  POP DROP \ [ ;
FORTH

: ] ( -- ) RECORD-DEFAULTS ?DOUBLE-COLON @ IF ]:: EXIT THEN ] ;
: : ( "name" -- ) RECORD-DEFAULTS  ?DOUBLE-COLON OFF  : ;
: CODE ( "name" -- ) RECORD-DEFAULTS CODE ;
: END-CODE ( -- ) ?CODE-KEPT END-CODE ;

( Sets a variable to the value it holds now, when the body runs.      )
: KEEP-VALUE ( a -- ) COMPILE (LIT  DUP @ ,  COMPILE (LIT  ,  COMPILE ! ;
: :: ( "name" -- )
   RECORD-DEFAULTS  DEPTH COLON-DEPTH !  HEAD
   233 C,  ['] (DOCOL HERE 2 + - ,
   COMPILE SAVE-FONT-AND-ATTRIBUTE
   FONT-SEARCH-POINTER KEEP-VALUE  CUR-FONT KEEP-VALUE  ATTRIBUTE KEEP-VALUE
   SMUDGE  ?DOUBLE-COLON ON  ] ;
