// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Clang's thread-safety attributes, so the compiler checks who holds the
// interrupt lock where: which fields it guards, which functions need it,
// which guards take it. Other compilers see nothing.

#if defined(__clang__)
#define VARNO_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define VARNO_THREAD_ANNOTATION(x)
#endif

// A type whose objects are capabilities (a lock, or the role of one).
#define CAPABILITY(name) VARNO_THREAD_ANNOTATION(capability(name))
// A type whose objects hold a capability for their lifetime (a guard).
#define SCOPED_CAPABILITY VARNO_THREAD_ANNOTATION(scoped_lockable)
// A field read and written only while the capability is held.
#define GUARDED_BY(x) VARNO_THREAD_ANNOTATION(guarded_by(x))
// A function called only while the capabilities are held.
#define REQUIRES(...) VARNO_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
// A function that takes or lets go of the capabilities.
#define ACQUIRE(...) VARNO_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) VARNO_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
// A function called only while the capabilities are not held.
#define EXCLUDES(...) VARNO_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
// A function that checks at run time that the capability is held, and
// tells the analysis so from there on.
#define ASSERT_CAPABILITY(x) VARNO_THREAD_ANNOTATION(assert_capability(x))
// A function returning a reference to the capability.
#define RETURN_CAPABILITY(x) VARNO_THREAD_ANNOTATION(lock_returned(x))
// The body of a lock's own implementation, which the analysis cannot follow.
#define NO_THREAD_SAFETY_ANALYSIS VARNO_THREAD_ANNOTATION(no_thread_safety_analysis)
