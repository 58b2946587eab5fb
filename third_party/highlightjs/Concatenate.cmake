# cmake -DOUTPUT=<file> -DINPUTS=<file|file...> -P Concatenate.cmake
# Joins scripts into one. A ";" on a line of its own ends each one, so that a script starting
# with "(" is never read as a call of the previous script's last expression.
string(REPLACE "|" ";" inputs "${INPUTS}")
set(joined "")
foreach(input ${inputs})
  file(READ ${input} content)
  string(APPEND joined "${content}\n;\n")
endforeach()
file(WRITE ${OUTPUT}.part "${joined}")
file(RENAME ${OUTPUT}.part ${OUTPUT})
