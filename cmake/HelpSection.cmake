# Turns a subcommand's --help into a help2man include section, so that the man page describes
# the subcommand in its own words.
#   cmake -DPROGRAM=exe -DCOMMAND=doctor -DSECTION=DOCTOR -DOUTPUT=file.h2m -P HelpSection.cmake
execute_process(COMMAND ${PROGRAM} ${COMMAND} --help
  OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} ${COMMAND} --help failed: ${status}")
endif()

# roff: a backslash is \e, and a line may not begin with a control character.
string(REPLACE "\\" "\\e" help "${help}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")

# The text before "Usage:" is prose that roff may fill; the usage and options keep their layout.
string(FIND "${help}" "Usage:" usage)
if(usage EQUAL -1)
  set(prose "${help}")
  set(layout "")
else()
  string(SUBSTRING "${help}" 0 ${usage} prose)
  string(SUBSTRING "${help}" ${usage} -1 layout)
endif()
string(STRIP "${prose}" prose)
string(REPLACE "\n" "\n.PP\n" prose "${prose}")
get_filename_component(name ${PROGRAM} NAME)
file(WRITE ${OUTPUT} "[${SECTION}]\n.PP\n${name} ${COMMAND}: ${prose}\n.PP\n.nf\n${layout}.fi\n")
