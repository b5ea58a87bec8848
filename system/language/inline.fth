( The runtimes of the inline strings. Each finds its counted string   )
( at its return point and returns behind it.                          )

( The error path. A true flag before an inline message aborts with    )
( it: the abort finds the message under its own return point.         )
DEFER ABORT ( -- )
HEADLESS : (ABORT") ( f -- ) IF ABORT THEN POP COUNT + PUSH ;
HEADLESS : (.") ( -- ) POP COUNT 2DUP + PUSH TYPE ;
( A zero byte follows the count and the text, the form DOS takes.     )
HEADLESS : (") ( -- a ) POP DUP COUNT + 1+ PUSH ;
