// Which mutex guards which field, said so that clang checks it: built with
// -Wthread-safety, a field marked GUARDED_BY(m) that is touched without m
// held, or a function marked REQUIRES(m) called without it, is a compile
// error rather than a race found later, if ever, under ThreadSanitizer. Other
// compilers see nothing: the macros expand to clang's attributes there only.
// The mutex they name is platform/mutex.h's, as std::mutex carries no
// attributes in libstdc++.
#pragma once

#if defined(__clang__)
#define VARDOCKET_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define VARDOCKET_THREAD_ANNOTATION(x)
#endif

// A type that is a lock (a mutex): what the other annotations name.
#ifndef CAPABILITY
#define CAPABILITY(name) VARDOCKET_THREAD_ANNOTATION(capability(name))
#endif

// A type that holds a lock for its lifetime (MutexLock).
#ifndef SCOPED_CAPABILITY
#define SCOPED_CAPABILITY VARDOCKET_THREAD_ANNOTATION(scoped_lockable)
#endif

// A field that may be read or written only while the named mutex is held.
#ifndef GUARDED_BY
#define GUARDED_BY(mutex) VARDOCKET_THREAD_ANNOTATION(guarded_by(mutex))
#endif

// A pointer whose target may be touched only while the named mutex is held.
#ifndef PT_GUARDED_BY
#define PT_GUARDED_BY(mutex) VARDOCKET_THREAD_ANNOTATION(pt_guarded_by(mutex))
#endif

// A function its caller must call holding the named mutexes.
#ifndef REQUIRES
#define REQUIRES(...) VARDOCKET_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#endif

// A function that takes the named mutexes (or, without names, its object)
// and returns holding them.
#ifndef ACQUIRE
#define ACQUIRE(...) VARDOCKET_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#endif

// A function that lets go of the named mutexes (or its object's).
#ifndef RELEASE
#define RELEASE(...) VARDOCKET_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#endif

// A function its caller must not call holding the named mutexes: it takes
// them itself, and a mutex taken twice deadlocks.
#ifndef EXCLUDES
#define EXCLUDES(...) VARDOCKET_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#endif

// The way out for code whose locking clang cannot follow; it says why.
#ifndef NO_THREAD_SAFETY_ANALYSIS
#define NO_THREAD_SAFETY_ANALYSIS VARDOCKET_THREAD_ANNOTATION(no_thread_safety_analysis)
#endif
