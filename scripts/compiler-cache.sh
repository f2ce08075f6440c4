# Sourced by scripts/test and scripts/fuzz: compiles through ccache, keyed on paths relative to
# the checkout, so that a second run (or another clone on the same machine) rebuilds only what
# changed. The macro prefix map names the checkout and changes no output, so it is left out of
# the key.
export CCACHE_BASEDIR=$PWD
export CCACHE_NOHASHDIR=1
export CCACHE_IGNOREOPTIONS='-fmacro-prefix-map=*'
COMPILER_CACHE=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
