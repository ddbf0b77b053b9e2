#ifndef VLMMAPSERVICEEXCEPTION_H
#define VLMMAPSERVICEEXCEPTION_H

#include "vlmserverexception.h"

/**
 * Exception of the map service, the older WMS form of the OGC exception (code, message,
 * version 1.3.0, HTTP 200), kept for compatibility.
 *
 * The most important codes are "InvalidFormat", "Invalid CRS", "LayerNotDefined" /
 * "StyleNotDefined" and "OperationNotSupported".
 *
 * \deprecated use VlmServerException.
 */
class VELM_SERVER_EXPORT VlmMapServiceException : public VlmOgcServiceException
{
  public:
    VlmMapServiceException( const QString &code, const QString &message )
      : VlmOgcServiceException( code, message, QString(), 200, QStringLiteral( "1.3.0" ) )
    {}
};

#endif // VLMMAPSERVICEEXCEPTION_H
