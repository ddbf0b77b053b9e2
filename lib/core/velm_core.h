#ifndef VELM_CORE_H
#define VELM_CORE_H

// Export macro of libvelm_core.
#if defined(VELM_CORE_BUILD)
#define VELM_CORE_EXPORT __attribute__((visibility("default")))
#else
#define VELM_CORE_EXPORT __attribute__((visibility("default")))
#endif

#endif // VELM_CORE_H
