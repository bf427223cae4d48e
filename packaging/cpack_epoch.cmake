# Read by cpack (CPACK_PROJECT_CONFIG_FILE): the package's time stamps are
# SOURCE_DATE_EPOCH, the last commit's time unless the environment sets it,
# so that the .deb of one commit is the same bytes whenever it is made.
include("${CMAKE_CURRENT_LIST_DIR}/../cmake/source_date_epoch.cmake")
tarvelo_source_date_epoch(epoch)
set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
