# The project's public links, in one place: every release file that names
# them takes them from here (the .deb's Maintainer, Homepage, copyright and
# changelog; the bundles' author, homepage, repository and support; the
# README in the archives; the bill of materials). The project has no public
# home yet, so each is empty, and a file leaves out what is empty: no address
# is invented. Set them here once there is one, or per build with -D.
set(TARVELO_HOMEPAGE "" CACHE STRING "The project's home page (a URL); empty: none")
set(TARVELO_REPOSITORY "" CACHE STRING "The project's source repository (a URL); empty: none")
set(TARVELO_SUPPORT "" CACHE STRING "Where users ask for help and report problems (a URL); empty: none")
set(TARVELO_MAINTAINER_ADDRESS "" CACHE STRING "The maintainers' e-mail address; empty: none")

# Who makes tarvelo, and the address they are reached at where there is one:
# the .deb's Maintainer, its changelog's signature, the bundles' author.
set(tarvelo_authors "The tarvelo authors")
if(TARVELO_MAINTAINER_ADDRESS)
  set(tarvelo_maintainer "${tarvelo_authors} <${TARVELO_MAINTAINER_ADDRESS}>")
else()
  set(tarvelo_maintainer "${tarvelo_authors}")
endif()
# The links as -D arguments, for the scripts and nested builds that need them.
set(tarvelo_link_args
  -DTARVELO_HOMEPAGE=${TARVELO_HOMEPAGE}
  -DTARVELO_REPOSITORY=${TARVELO_REPOSITORY}
  -DTARVELO_SUPPORT=${TARVELO_SUPPORT}
  -DTARVELO_MAINTAINER_ADDRESS=${TARVELO_MAINTAINER_ADDRESS})
