( The metacompiler: the system builds its own kernel from the         )
( kernel's source, as the build's first stage does. INCLUDE this file )
( and then METACOMPILE KERNEL.LST in a folder that holds the kernel's )
( list and the DOS copies of its files, the assembler's and these.    )

( Its headers go to the head space, where PRUNE may take them back,   )
( so that it leaves the dictionary room: once loaded it needs none    )
( but METACOMPILE's, which stays.                                     )
HEADERS OFF
INCLUDE METACOMP\TARGET.FTH
INCLUDE METACOMP\SHADOWS.FTH
INCLUDE ASSEMBLE\OPERANDS.FTH
INCLUDE ASSEMBLE\FAMILIES.FTH
INCLUDE ASSEMBLE\JUMPS.FTH
INCLUDE ASSEMBLE\CODE.FTH
INCLUDE METACOMP\RETARGET.FTH
INCLUDE METACOMP\NAMES.FTH
INCLUDE METACOMP\DEFINING.FTH
INCLUDE METACOMP\INTERP.FTH
INCLUDE METACOMP\COMPILE.FTH
INCLUDE METACOMP\DRIVER.FTH
HEADERS ON
