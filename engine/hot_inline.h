// TABREL_HOT_INLINE marks the small steps of the conversions' inner loops, which the optimizer
// is to fold into their callers whatever its estimate of their size; a build for size (the
// page's) leaves the choice to the optimizer. TABREL_APART marks a step that such a loop calls for
// a few of its rounds only, which is kept out of the loop's code so that the loop is compiled as
// it would be without it.
#pragma once

#if defined(__GNUC__) && !defined(__OPTIMIZE_SIZE__)
#define TABREL_HOT_INLINE [[gnu::always_inline]] inline
#else
#define TABREL_HOT_INLINE inline
#endif

#if defined(__GNUC__)
#define TABREL_APART [[gnu::noinline]]
#else
#define TABREL_APART
#endif
