#ifndef VLMBUFFERSERVERREQUEST_H
#define VLMBUFFERSERVERREQUEST_H

#include "vlmserverrequest.h"

/**
 * Class defining request with data
 */
class VELM_SERVER_EXPORT VlmBufferServerRequest : public VlmServerRequest
{
  public:
    /**
     * Constructor
     * \param url the url string
     * \param method the request method, default to GET
     * \param headers optional dictionary of header name-values
     * \param data optional POST data
     */
    VlmBufferServerRequest( const QString &url, VlmServerRequest::Method method = VlmServerRequest::GetMethod,
                            const VlmServerRequest::Headers &headers = VlmServerRequest::Headers(), QByteArray *data = nullptr );
    /**
     * Constructor
     * \param url the url
     * \param method the request method, default to GET
     * \param headers optional dictionary of header name-values
     * \param data optional POST data
     */
    VlmBufferServerRequest( const QUrl &url, VlmServerRequest::Method method = VlmServerRequest::GetMethod,
                            const VlmServerRequest::Headers &headers = VlmServerRequest::Headers(), QByteArray *data = nullptr );

    QByteArray data() const override { return mData; }

  private:
    QByteArray mData;
};

#endif // VLMBUFFERSERVERREQUEST_H
