#ifndef VELM_SERVER_H
#define VELM_SERVER_H

// Export macro of libvelm_server.
#if defined( VELM_SERVER_BUILD )
#define VELM_SERVER_EXPORT __attribute__((visibility("default")))
#else
#define VELM_SERVER_EXPORT __attribute__((visibility("default")))
#endif

#endif // VELM_SERVER_H
