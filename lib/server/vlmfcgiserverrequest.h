#ifndef VLMFCGISERVERREQUEST_H
#define VLMFCGISERVERREQUEST_H

#include "vlmserverrequest.h"

/**
 * Class defining fcgi request: built from the CGI environment of the process (REQUEST_METHOD,
 * QUERY_STRING, REQUEST_URI, SERVER_NAME, SERVER_PORT, HTTPS, CONTENT_TYPE, CONTENT_LENGTH and
 * the HTTP_ header variables) and, for a POST or PUT request, CONTENT_LENGTH bytes of standard
 * input.
 */
class VELM_SERVER_EXPORT VlmFcgiServerRequest : public VlmServerRequest
{
  public:
    //! The largest body read from standard input; a longer one sets the error flag.
    static const qint64 MAX_BODY_SIZE = 64 * 1024 * 1024;
    /**
     * How long the body may take to arrive, in milliseconds (the front end's own body time
     * limit): a body that is not complete by then sets the error flag, also while the
     * connection stays open.
     */
    static const int BODY_TIMEOUT_MS = 10000;

    VlmFcgiServerRequest();

    QByteArray data() const override { return mData; }

    //! Whether an error occurred while the request was built.
    bool hasError() const { return mHasError; }

    //! The URL as the proxy received it (REQUEST_URI), before any rewrite.
    QUrl url() const override;

  private:
    QByteArray mData;
    bool mHasError = false;
    QUrl mOriginalUrl;
};

#endif // VLMFCGISERVERREQUEST_H
