( Where a word was defined: its view field holds the block it was      )
( compiled from, and VIEW opens the editor there. A word typed at the  )
( keyboard or loaded from a file has 0 there, and VIEW does nothing.   )

: VIEW ( -- ) ' VFA @ ?DUP IF EDIT THEN ;
: V ( -- ) VIEW ;

( Where the last error happened, when it was in a block: the block    )
( and its line, and the line shown with a mark under the word.        )
: WHERE ( -- )
   ERROR-BLK @ ?DUP 0= IF ." the last error was not in a block " EXIT THEN
   ." block " DUP 0 U.R  ERROR-AT @ 64 U/ ."  line " DUP 0 U.R
   64 * SWAP BLOCK + 64 -TRAILING  ERROR-AT @ 63 AND ERROR-LENGTH @ .MARKED CR ;
