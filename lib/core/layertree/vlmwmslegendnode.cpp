/*
 * Shows a legend graphic that is fetched asynchronously. The first request for the image, from
 * data() or drawSymbol(), makes getLegendGraphic() start a fetcher and return a drawn message in
 * the meantime; fetchFinished() or fetchErrored() then stores the answer and emits dataChanged.
 * mFetcher is set while a fetch is running and mValid once an answer is in.
 * invalidateMapBasedData() clears both, so that the next request fetches again.
 */
#include "vlmwmslegendnode.h"

#include "vlmimagefetcher.h"
#include "vlmlayertreelayer.h"
#include "vlmlayertreemodel.h"
#include "vlmlegendsettings.h"
#include "vlmmaplayer.h"
#include "vlmrasterdataprovider.h"
#include "vlmrasterlayer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>

namespace
{
  //! Downloads the image at a URL (http, https or file) with the network access of Qt.
  class UrlImageFetcher : public VlmImageFetcher
  {
    public:
      explicit UrlImageFetcher( const QUrl &url )
        : mUrl( url )
      {}

      void start() override
      {
        QNetworkRequest request( mUrl );
        // Redirects are followed, but not from https to http.
        request.setAttribute( QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy );
        QNetworkReply *reply = mManager.get( request );
        connect( reply, &QNetworkReply::downloadProgress, this, &VlmImageFetcher::progress );
        connect( reply, &QNetworkReply::finished, this, [this, reply]
        {
          // Scheduled before the early return so that both outcomes release the reply; it stays
          // readable until control is back in the event loop.
          reply->deleteLater();
          if ( reply->error() != QNetworkReply::NoError )
          {
            emit error( reply->errorString() );
            return;
          }
          const QImage image = QImage::fromData( reply->readAll() );
          if ( image.isNull() )
            emit error( tr( "The legend graphic is not an image" ) );
          else
            emit finish( image );
        } );
      }

    private:
      QUrl mUrl;
      // Replies are children of their manager, so deleting the fetcher also ends a download in
      // progress.
      QNetworkAccessManager mManager;
  };
}

VlmWmsLegendNode::VlmWmsLegendNode( VlmLayerTreeLayer *nodeLayer, QObject *parent )
  : VlmLayerTreeModelLegendNode( nodeLayer, parent )
{
}

VlmWmsLegendNode::~VlmWmsLegendNode()
{
  delete mFetcher;
}

QImage VlmWmsLegendNode::renderMessage( const QString &msg ) const
{
  const int fontHeight = 10;
  const int margin = fontHeight / 2;
  const int lines = msg.count( '\n' ) + 1;
  // One line gives 10 + 5 * 2 = 20 pixels of height, two lines give 20 + 5 * 3 = 35.
  QImage image( 200, fontHeight * lines + margin * ( lines + 1 ), QImage::Format_ARGB32_Premultiplied );
  image.fill( Qt::white );
  // text needs the font database of an application of the GUI kind
  if ( !qobject_cast<QGuiApplication *>( QCoreApplication::instance() ) )
    return image;
  QPainter painter( &image );
  painter.setPen( Qt::black );
  QFont font = painter.font();
  font.setPixelSize( fontHeight );
  painter.setFont( font );
  painter.drawText( QRect( margin, margin, image.width() - 2 * margin, image.height() - 2 * margin ), Qt::AlignLeft | Qt::AlignTop, msg );
  return image;
}

const QImage &VlmWmsLegendNode::getLegendGraphic() const
{
  // While a fetch runs, the message is returned and no second fetch starts.
  if ( mValid || mFetcher )
    return mImage;

  VlmMapLayer *layer = mLayerNode ? mLayerNode->layer() : nullptr;
  if ( !layer )
  {
    // mValid stays false here, as it does when there is no legend graphic, so the next request
    // looks again and can find a layer set since.
    mImage = renderMessage( tr( "No layer" ) );
    return mImage;
  }

  VlmImageFetcher *fetcher = nullptr;
  if ( VlmRasterLayer *rl = qobject_cast<VlmRasterLayer *>( layer ) )
  {
    if ( VlmRasterDataProvider *provider = rl->dataProvider() )
    {
      const VlmLayerTreeModel *m = model();
      fetcher = provider->getLegendGraphicFetcher( m ? m->legendFilterMapSettings() : nullptr );
    }
  }
  if ( !fetcher )
  {
    // The fallback when the provider has no fetcher. A relative path has no scheme and is
    // therefore not fetched.
    const QUrl url( layer->legendUrl() );
    const QString scheme = url.scheme().toLower();
    if ( url.isValid() && ( scheme == QLatin1String( "http" ) || scheme == QLatin1String( "https" ) || scheme == QLatin1String( "file" ) ) )
      fetcher = new UrlImageFetcher( url );
  }
  if ( !fetcher )
  {
    mImage = renderMessage( tr( "No legend graphic" ) );
    return mImage;
  }

  // The order matters for a fetcher that answers within start(): mFetcher and the connections must
  // be in place by then, and the message must be set before, or it would overwrite the fetched
  // image.
  mFetcher = fetcher;
  VlmWmsLegendNode *self = const_cast<VlmWmsLegendNode *>( this );
  connect( fetcher, &VlmImageFetcher::finish, self, &VlmWmsLegendNode::fetchFinished );
  connect( fetcher, &VlmImageFetcher::error, self, &VlmWmsLegendNode::fetchErrored );
  mImage = renderMessage( tr( "Downloading…" ) );
  fetcher->start();
  return mImage;
}

void VlmWmsLegendNode::fetchFinished( const QImage &image )
{
  if ( !image.isNull() )
  {
    mImage = image;
    mValid = true;
  }
  if ( mFetcher )
  {
    // This slot runs inside the fetcher's own signal, so the fetcher may only be deleted later.
    // Clearing the pointer before dataChanged keeps a listener that calls invalidateMapBasedData()
    // from deleting it at once.
    mFetcher->deleteLater();
    mFetcher = nullptr;
  }
  emit dataChanged();
}

// The dataChanged below makes views ask for the image again; with mValid set they get the message
// instead of starting the failed download anew.
void VlmWmsLegendNode::fetchErrored( const QString &message )
{
  mImage = renderMessage( message );
  // an error counts as the answer until the map view changes
  mValid = true;
  if ( mFetcher )
  {
    mFetcher->deleteLater();
    mFetcher = nullptr;
  }
  emit dataChanged();
}

QVariant VlmWmsLegendNode::data( int role ) const
{
  if ( role == Qt::DecorationRole )
    return decoration( getLegendGraphic() );
  // Asking for the size starts the fetch too. The size is that of the message at first and changes
  // when the graphic arrives.
  if ( role == Qt::SizeHintRole )
    return getLegendGraphic().size();
  if ( role == Qt::DisplayRole || role == Qt::EditRole )
    return mUserLabel.isEmpty() ? QVariant() : QVariant( mUserLabel );
  return QVariant();
}

QSizeF VlmWmsLegendNode::drawSymbol( const VlmLegendSettings &settings, ItemContext *ctx, double itemHeight ) const
{
  Q_UNUSED( itemHeight )
  const QImage &image = getLegendGraphic();
  // the graphic keeps its aspect within the legend's web-map-service size
  QSizeF size = settings.wmsLegendSize();
  // A width of 50 and an image of 200 x 100 give a height of 50 * 100 / 200 = 25. The width check
  // prevents a division by zero.
  if ( !image.isNull() && image.width() > 0 )
    size.setHeight( size.width() * image.height() / image.width() );
  if ( ctx && ctx->painter )
    ctx->painter->drawImage( QRectF( ctx->point, size ), image, QRectF( 0, 0, image.width(), image.height() ) );
  return size;
}

void VlmWmsLegendNode::invalidateMapBasedData()
{
  if ( mFetcher )
  {
    // Deleted at once, so that an answer for the former map view can no longer arrive.
    delete mFetcher;
    mFetcher = nullptr;
  }
  mValid = false;
  emit dataChanged();
}
