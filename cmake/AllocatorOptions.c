/* The allocator's options, built into each program that links jemalloc
   (jemalloc reads this symbol of the program at its start; MALLOC_CONF in the
   environment still adds to it or overrides it).

   thp:always  the allocator asks the kernel for 2 MB pages for its memory
   (madvise MADV_HUGEPAGE). A conversion touches tens of megabytes of fresh
   memory once (content objects, page-sized bitmaps, thousands of small
   pictures and paths): in 4 KB pages each page costs a fault, and on a
   virtual machine each fault and each TLB miss is dear. In 2 MB pages the
   heavy datasheet page faults about 3,100 times instead of 13,900, and its
   Word conversion takes about a third less processor time, for some 15-20
   MB more peak memory. Where the kernel gives no huge pages (THP "never"),
   nothing changes. */
#include <jemalloc/jemalloc.h>

const char* malloc_conf = "thp:always";
