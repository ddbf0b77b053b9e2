/*
 * Turns an SVG given as a file path, "base64:" data or a web address into SVG text, an image or a
 * picture, with its param() values replaced by the caller's colours and stroke width. Image,
 * picture and text requests pass through entry(), which reads the source, falls back to a
 * placeholder and substitutes the values; only svgAsImage() stores the result in mEntries. A web
 * address is first answered with the placeholder while a queued download runs, and
 * remoteSvgFetched() tells when asking again gives a settled answer. mMutex guards the entries,
 * their byte count, the downloads and the reported paths, and is released before files are read,
 * SVG is drawn or signals are emitted.
 */
#include "vlmsvgcache.h"
#include "vlmnetworkaccessmanager.h"
#include "vlmmessagelog.h"

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QDateTime>
#include <QMutexLocker>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>

#include <memory>
#include <limits>

namespace
{
  // Images larger than this are drawn but not kept; the whole cache stays below the total.
  constexpr qint64 MAX_IMAGE_BYTES = 4 * 1024 * 1024;
  // Compared with the sum of the kept images' pixel bytes; the SVG text held in the entries is not
  // counted.
  constexpr qint64 MAX_CACHE_BYTES = 64 * 1024 * 1024;
  // Applies to local files, checked before they are opened; downloads are held to
  // maxRemoteSvgBytes().
  constexpr qint64 MAX_FILE_BYTES = 32 * 1024 * 1024;

  bool isHttp( const QString &path )
  {
    return path.startsWith( QLatin1String( "http://" ), Qt::CaseInsensitive )
           || path.startsWith( QLatin1String( "https://" ), Qt::CaseInsensitive );
  }

  // A web address of another kind: never fetched.
  bool isOtherRemote( const QString &path )
  {
    static const QRegularExpression re( QStringLiteral( "^[A-Za-z][A-Za-z0-9+.-]+://" ) );
    return !path.startsWith( QLatin1String( "file://" ), Qt::CaseInsensitive ) && re.match( path ).hasMatch();
  }

  // Callers must go by ok and not by the returned bytes: a file that Qt cannot load as SVG still
  // gives back its content, with ok false.
  QByteArray readLocalSvg( const QString &path, bool *ok )
  {
    *ok = false;
    if ( path.isEmpty() || isOtherRemote( path ) )
      return QByteArray();
    if ( path.startsWith( QLatin1String( "base64:" ) ) )
    {
      // The prefix "base64:" is 7 characters long. Data that decodes to nothing counts as
      // unreadable.
      const QByteArray data = QByteArray::fromBase64( path.mid( 7 ).toLatin1() );
      *ok = !data.isEmpty();
      return data;
    }
    QString local = path;
    if ( local.startsWith( QLatin1String( "file://" ) ) )
      local = local.mid( 7 );
    QFile f( local );
    // The size is asked before opening, so an oversized file is never read into memory. A missing
    // file has size 0 and then fails to open.
    if ( f.size() > MAX_FILE_BYTES || !f.open( QIODevice::ReadOnly ) )
      return QByteArray();
    const QByteArray data = f.readAll();
    QSvgRenderer check( data );
    *ok = check.isValid();
    return data;
  }

  struct Params
  {
    QColor fill;
    QColor stroke;
    // Already in viewbox units: entry() converts it from the output width.
    double strokeWidth = 0;
  };

  // A parameter is written either "param(name) default" or "param(name default)"; the default
  // may hold one level of parentheses (rgb(...)). Captures: 1 the name, 2 the default inside the
  // parentheses, 3 the default after them.
  QString paramPattern()
  {
    // "param(fill) #ff0000" leaves capture 2 empty, while "param(fill rgb(1,2,3))" puts
    // "rgb(1,2,3)" there. Capture 3 is not part of this pattern: both users append their own tail
    // for it, one up to the end of the value and one up to the next semicolon.
    return QStringLiteral( "param\\(\\s*([A-Za-z-]+)\\s*([^()]*(?:\\([^()]*\\)[^()]*)*)\\)" );
  }

  // The default inside the parentheses wins: "param(fill #00f) red" gives "#00f".
  QString paramDefault( const QRegularExpressionMatch &m )
  {
    const QString inside = m.captured( 2 ).trimmed();
    return inside.isEmpty() ? m.captured( 3 ).trimmed() : inside;
  }

  // The replacement of one parameter value, or the value unchanged.
  QString replaceValue( const QString &value, const Params &p )
  {
    // Anchored at both ends, so the whole value is replaced, its written default included:
    // "param(outline-width) 2" with a stroke width of 0.5 becomes "0.5". A value that does not
    // begin with param( stays as it is.
    static const QRegularExpression re( QStringLiteral( "^\\s*" ) + paramPattern() + QStringLiteral( "\\s*(.*)$" ) );
    const QRegularExpressionMatch m = re.match( value );
    if ( !m.hasMatch() )
      return value;
    const QString name = m.captured( 1 ).toLower();
    // HexRgb leaves the alpha out; it reaches the drawing only where the SVG also has an opacity
    // parameter.
    if ( name == QLatin1String( "fill" ) || name == QLatin1String( "fill-color" ) )
      return p.fill.name( QColor::HexRgb );
    if ( name == QLatin1String( "fill-opacity" ) )
      return QString::number( p.fill.alphaF() );
    if ( name == QLatin1String( "outline" ) || name == QLatin1String( "pen-color" ) || name == QLatin1String( "stroke" )
         || name == QLatin1String( "stroke-color" ) )
      return p.stroke.name( QColor::HexRgb );
    if ( name == QLatin1String( "outline-opacity" ) || name == QLatin1String( "stroke-opacity" ) )
      return QString::number( p.stroke.alphaF() );
    if ( name == QLatin1String( "outline-width" ) || name == QLatin1String( "stroke-width" ) )
      return QString::number( p.strokeWidth );
    // A parameter with an unknown name falls back to its own default, so "param(foo) 3" becomes
    // "3".
    return paramDefault( m );
  }

  // Changes the document in place: the nodes are handles to shared data, so setValue() on attr
  // writes into the tree that entry() then serialises. Works through the children by recursion.
  void replaceInElement( QDomElement &el, const Params &p )
  {
    const QDomNamedNodeMap attrs = el.attributes();
    for ( int i = 0; i < attrs.count(); ++i )
    {
      QDomAttr attr = attrs.item( i ).toAttr();
      if ( attr.name() == QLatin1String( "style" ) )
      {
        // A style attribute holds several declarations, each with its own value after the property
        // name. With a green fill, "fill:param(fill) #f00;stroke:none" becomes
        // "fill:#00ff00;stroke:none".
        QStringList parts;
        for ( const QString &entry : attr.value().split( ';', Qt::SkipEmptyParts ) )
        {
          // Split at the first colon only, so later colons stay within the value.
          const int colon = entry.indexOf( ':' );
          if ( colon < 0 )
          {
            // A piece without a colon is kept, since it may be the rest of a value that itself
            // held a semicolon.
            parts << entry;
            continue;
          }
          parts << entry.left( colon ).trimmed() + ':' + replaceValue( entry.mid( colon + 1 ), p );
        }
        attr.setValue( parts.join( ';' ) );
      }
      else
        attr.setValue( replaceValue( attr.value(), p ) );
    }
    for ( QDomElement child = el.firstChildElement(); !child.isNull(); child = child.nextSiblingElement() )
      replaceInElement( child, p );
  }

  // Falls back from the view box to the default size and then to 1 x 1, so that entry() and
  // targetSize() do not divide by a zero width.
  QSizeF viewboxOf( const QByteArray &content )
  {
    QSvgRenderer r( content );
    QSizeF vb = r.viewBoxF().size();
    if ( vb.isEmpty() )
      vb = r.defaultSize();
    return vb.isEmpty() ? QSizeF( 1, 1 ) : vb;
  }

  // The default of a "param(name) default" value, for the parameter names given.
  struct ParamScan
  {
    // Set by a matching name alone, even when the parameter is written without a default.
    bool found = false;
    bool hasDefault = false;
    QString defaultValue;
  };

  // Gathers into scan over the whole tree. The first non-empty default met is kept and later ones
  // are ignored, while found needs just one occurrence.
  void scanElement( const QDomElement &el, const QStringList &names, ParamScan &scan )
  {
    // Not anchored, unlike the pattern in replaceValue(), so that parameters inside a style
    // attribute are found without splitting it. The tail stops at ";": in "fill:param(fill)
    // #f00;stroke:param(outline) #000" the fill default is "#f00", and the search goes on to the
    // outline.
    static const QRegularExpression re( paramPattern() + QStringLiteral( "\\s*([^;]*)" ) );
    const QDomNamedNodeMap attrs = el.attributes();
    for ( int i = 0; i < attrs.count(); ++i )
    {
      QRegularExpressionMatchIterator it = re.globalMatch( attrs.item( i ).toAttr().value() );
      while ( it.hasNext() )
      {
        const QRegularExpressionMatch m = it.next();
        if ( !names.contains( m.captured( 1 ).toLower() ) )
          continue;
        scan.found = true;
        const QString def = paramDefault( m );
        if ( !def.isEmpty() && !scan.hasDefault )
        {
          scan.hasDefault = true;
          scan.defaultValue = def;
        }
      }
    }
    for ( QDomElement child = el.firstChildElement(); !child.isNull(); child = child.nextSiblingElement() )
      scanElement( child, names, scan );
  }
}

VlmSvgCache::VlmSvgCache( QObject *parent )
  : QObject( parent )
{}

VlmSvgCache::~VlmSvgCache() = default;

// Holds no param() values, so it can be drawn without any substitution.
QByteArray VlmSvgCache::placeholderSvg()
{
  return QByteArrayLiteral( "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\" viewBox=\"0 0 100 100\">"
                            "<rect x=\"5\" y=\"5\" width=\"90\" height=\"90\" fill=\"#d8d8d8\" stroke=\"#808080\" stroke-width=\"6\"/>"
                            "<path d=\"M35 38 Q35 20 50 20 Q65 20 65 36 Q65 46 52 52 L52 64 M52 74 L52 82\" fill=\"none\" "
                            "stroke=\"#808080\" stroke-width=\"8\"/></svg>" );
}

// final is false only while a download is pending: the same call may give another answer later. It
// may be null when the caller does not need to know.
QByteArray VlmSvgCache::readSvg( const QString &path, bool *ok, bool *final ) const
{
  if ( final )
    *final = true;
  if ( isHttp( path ) )
  {
    bool pendingDone = true;
    const QByteArray data = remoteSvg( path, ok, &pendingDone );
    if ( final )
      *final = pendingDone;
    return data;
  }
  return readLocalSvg( path, ok );
}

// Never waits. A pending download gives ok and final false, a failed one ok false and final true,
// a fetched one both true. A failed address stays in the map, so asking again does not start a new
// download.
QByteArray VlmSvgCache::remoteSvg( const QString &url, bool *ok, bool *final ) const
{
  *ok = false;
  *final = false;
  // Held over both the lookup and the insert, so two threads asking for the same new address start
  // one download between them.
  QMutexLocker locker( &mMutex );
  auto it = mRemote.constFind( url );
  if ( it == mRemote.constEnd() )
  {
    // The first request: one download, started in the cache's own thread so that a rendering
    // thread never waits for the network.
    mRemote.insert( url, RemoteSvg() );
    VlmSvgCache *self = const_cast<VlmSvgCache *>( this );
    // Queued even when the caller is in the cache's own thread: startDownload() can go straight to
    // downloadDone(), which takes the mutex still held here.
    QMetaObject::invokeMethod( self, [self, url] { self->startDownload( url ); }, Qt::QueuedConnection );
    return QByteArray();
  }
  switch ( it->state )
  {
    case RemoteState::Pending:
      return QByteArray();
    case RemoteState::Failed:
      *final = true;
      return QByteArray();
    case RemoteState::Fetched:
      *final = true;
      *ok = true;
      return it->content;
  }
  return QByteArray();
}

// Runs in the cache's thread. Each outcome has to end in downloadDone(), or the address would stay
// pending and its readers would keep getting the placeholder.
void VlmSvgCache::startDownload( const QString &url )
{
  const QUrl source( url );
  if ( !source.isValid() )
  {
    downloadDone( url, false, QByteArray() );
    return;
  }
  QNetworkRequest request( source );
  // Redirects are checked one by one: only to http/https, and never from https down to http.
  request.setAttribute( QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy );
  request.setMaximumRedirectsAllowed( 10 );
  QNetworkReply *reply = VlmNetworkAccessManager::instance()->get( request );
  // Qt reads the answer on its own thread; with an unbounded buffer a busy event loop lets it
  // take in a whole oversized file before the size check below runs. A bounded buffer stops
  // reading from the network at the limit until the data is taken.
  reply->setReadBufferSize( maxRemoteSvgBytes() + 1 );
  // A download still running when the cache goes is aborted with it.
  reply->setParent( this );

  // Shared by the handlers below through a shared pointer, as they run after this function has
  // returned.
  struct Download
  {
    QByteArray data;
    bool refused = false;
  };
  auto state = std::make_shared<Download>();
  QPointer<QNetworkReply> guard( reply );
  auto refuse = [state, guard]
  {
    if ( state->refused )
      return;
    // Set before abort(), which makes the reply emit finished(): that handler must already see the
    // refusal. The flag also keeps a second check from aborting again.
    state->refused = true;
    if ( guard )
      guard->abort();
  };

  // Under this redirect policy the reply goes on only once redirectAllowed() is emitted.
  connect( reply, &QNetworkReply::redirected, this, [reply, refuse]( const QUrl &target )
  {
    // A target may be relative, such as "/b.svg"; it takes its scheme and host from the reply's
    // address.
    const QUrl resolved = reply->url().resolved( target );
    const QString scheme = resolved.scheme().toLower();
    const bool fromHttps = reply->url().scheme().compare( QLatin1String( "https" ), Qt::CaseInsensitive ) == 0;
    if ( scheme == QLatin1String( "https" ) || ( scheme == QLatin1String( "http" ) && !fromHttps ) )
      emit reply->redirectAllowed();
    else
      refuse();
  } );
  // Refuses an oversized file by its announced length, before its content is taken. Without that
  // header known is false, and the checks on the received data decide.
  connect( reply, &QNetworkReply::metaDataChanged, this, [reply, refuse]
  {
    bool known = false;
    const qint64 announced = reply->header( QNetworkRequest::ContentLengthHeader ).toLongLong( &known );
    if ( known && announced > maxRemoteSvgBytes() )
      refuse();
  } );
  connect( reply, &QNetworkReply::downloadProgress, this, [refuse]( qint64 received, qint64 total )
  {
    if ( received > maxRemoteSvgBytes() || total > maxRemoteSvgBytes() )
      refuse();
  } );
  connect( reply, &QIODevice::readyRead, this, [reply, state, refuse]
  {
    if ( state->refused )
      return;
    // Reads at most one byte past the limit, which is enough to prove the file too large. With a
    // limit of 10 and 8 bytes held, up to 3 are read, and a total of 11 is refused.
    state->data += reply->read( maxRemoteSvgBytes() + 1 - state->data.size() );
    if ( state->data.size() > maxRemoteSvgBytes() || reply->bytesAvailable() > 0 )
      refuse();
  } );
  connect( reply, &QNetworkReply::finished, this, [this, url, reply, state]
  {
    bool success = false;
    if ( !state->refused && reply->error() == QNetworkReply::NoError )
    {
      // Picks up what arrived after the last readyRead().
      state->data += reply->read( maxRemoteSvgBytes() + 1 - state->data.size() );
      const QVariant status = reply->attribute( QNetworkRequest::HttpStatusCodeAttribute );
      // A reply without an HTTP status is judged by its error state and content alone.
      const int code = status.isValid() ? status.toInt() : 200;
      if ( code >= 200 && code < 300 && state->data.size() <= maxRemoteSvgBytes() && reply->bytesAvailable() == 0 )
      {
        // A good status is not enough: a body that Qt cannot load as SVG counts as failed.
        QSvgRenderer check( state->data );
        success = check.isValid();
      }
    }
    // Deleted later because the reply is still emitting the signal handled here.
    reply->deleteLater();
    downloadDone( url, success, success ? state->data : QByteArray() );
  } );
}

void VlmSvgCache::downloadDone( const QString &url, bool success, const QByteArray &content )
{
  {
    // The inner block releases the mutex before the signal: a directly connected slot may call
    // back into the cache, which locks it again. The signal is sent for failures too.
    QMutexLocker locker( &mMutex );
    RemoteSvg &remote = mRemote[url];
    remote.state = success ? RemoteState::Fetched : RemoteState::Failed;
    remote.content = content;
  }
  emit remoteSvgFetched( url );
}

// Gives the source with its param() values still in place. The placeholder stands both for an
// unreadable file and for a pending download.
QByteArray VlmSvgCache::getImageData( const QString &path ) const
{
  bool ok = false;
  const QByteArray data = readSvg( path, &ok );
  return ok ? data : placeholderSvg();
}

// Whatever changes the result must be part of the key, or one caller would get an image made for
// another. The colours keep their alpha because it feeds the opacity parameters. Numbers are
// written with 12 significant digits, so sizes that differ only beyond that share an entry.
QString VlmSvgCache::key( const QString &path, double size, const QColor &fill, const QColor &stroke, double strokeWidth,
                          double widthScaleFactor, double fixedAspectRatio ) const
{
  // A file that changes on disk is read again: its time and size are part of the key.
  QString stamp;
  if ( !path.startsWith( QLatin1String( "base64:" ) ) )
  {
    const QFileInfo info( path.startsWith( QLatin1String( "file://" ) ) ? path.mid( 7 ) : path );
    if ( info.exists() )
      stamp = QStringLiteral( "%1:%2" ).arg( info.lastModified().toMSecsSinceEpoch() ).arg( info.size() );
  }
  // Joined piece by piece: a path may hold "%" signs of its own.
  const QChar sep( '|' );
  return path + sep + stamp + sep + QString::number( size, 'g', 12 ) + sep + fill.name( QColor::HexArgb ) + sep
         + stroke.name( QColor::HexArgb ) + sep + QString::number( strokeWidth, 'g', 12 ) + sep
         + QString::number( widthScaleFactor, 'g', 12 ) + sep + QString::number( fixedAspectRatio, 'g', 12 );
}

// The size is the width, and the ratio is height over width. A 200 x 100 view box at size 50 gives
// 50 x 25; a fixed ratio of 2 gives 50 x 100 instead.
QSizeF VlmSvgCache::targetSize( QSizeF viewbox, double size, double fixedAspectRatio )
{
  const double ratio = fixedAspectRatio > 0 ? fixedAspectRatio : viewbox.height() / viewbox.width();
  return QSizeF( size, size * ratio );
}

// Returns a copy, so the caller can use it after the mutex is released. A newly built entry is not
// stored here: until svgAsImage() has kept an image under the same key, each call reads and parses
// the source again.
VlmSvgCache::Entry VlmSvgCache::entry( const QString &path, double size, const QColor &fill, const QColor &stroke,
                                       double strokeWidth, double widthScaleFactor, double fixedAspectRatio )
{
  const QString k = key( path, size, fill, stroke, strokeWidth, widthScaleFactor, fixedAspectRatio );
  {
    QMutexLocker locker( &mMutex );
    auto it = mEntries.constFind( k );
    if ( it != mEntries.constEnd() )
      return it.value();
  }
  Entry e;
  bool ok = false;
  QByteArray data = readSvg( path, &ok, &e.final );
  if ( !ok )
  {
    data = placeholderSvg();
    // a file that cannot be read (moved, deleted) draws the placeholder: say so, once a file
    bool report = false;
    // A pending download is not reported, as its placeholder is expected. The set is keyed by path
    // alone, so other sizes or colours of the same file add no further messages.
    if ( e.final && !path.isEmpty() )
    {
      QMutexLocker locker( &mMutex );
      report = !mReportedUnreadable.contains( path );
      mReportedUnreadable.insert( path );
    }
    if ( report )
      VlmMessageLog::logMessage( QStringLiteral( "The SVG file %1 cannot be read: a placeholder is drawn in its place" ).arg( path ),
                                 QStringLiteral( "SVG" ), Velm::Warning );
  }
  e.viewbox = viewboxOf( data );
  QDomDocument doc;
  // The placeholder, and content that does not parse as XML, is passed on unchanged.
  if ( ok && doc.setContent( data ) )
  {
    Params p;
    p.fill = fill;
    p.stroke = stroke;
    // The stroke width is given in output millimetres; the SVG draws in viewbox units.
    const double pixelsPerUnit = size > 0 ? size / e.viewbox.width() : 1.0;
    p.strokeWidth = strokeWidth * widthScaleFactor / pixelsPerUnit;
    QDomElement root = doc.documentElement();
    replaceInElement( root, p );
    // An indent of -1 adds no whitespace to the output.
    e.content = doc.toByteArray( -1 );
  }
  else
    e.content = data;
  return e;
}

// The size matters even for plain text, since the stroke width is converted with it.
QByteArray VlmSvgCache::svgContent( const QString &path, double size, const QColor &fill, const QColor &stroke, double strokeWidth,
                                    double widthScaleFactor, double fixedAspectRatio )
{
  return entry( path, size, fill, stroke, strokeWidth, widthScaleFactor, fixedAspectRatio ).content;
}

// The size is in the SVG's own units, not the size drawn.
QSizeF VlmSvgCache::svgViewboxSize( const QString &path, double size, const QColor &fill, const QColor &stroke, double strokeWidth,
                                    double widthScaleFactor, double fixedAspectRatio )
{
  return entry( path, size, fill, stroke, strokeWidth, widthScaleFactor, fixedAspectRatio ).viewbox;
}

// A returned image is valid whatever fitsInCache says: false only means that it is not held by the
// cache. An image that cannot be drawn within the limits comes back null.
QImage VlmSvgCache::svgAsImage( const QString &path, double size, const QColor &fill, const QColor &stroke, double strokeWidth,
                                double widthScaleFactor, bool &fitsInCache, double fixedAspectRatio )
{
  fitsInCache = false;
  // Written as a negation so that a NaN size is refused too.
  if ( !( size > 0 ) || size > 100000 )
    return QImage();
  Entry e = entry( path, size, fill, stroke, strokeWidth, widthScaleFactor, fixedAspectRatio );
  if ( !e.image.isNull() )
  {
    fitsInCache = true;
    return e.image;
  }
  const QSizeF target = targetSize( e.viewbox, size, fixedAspectRatio );
  // An aspect ratio or view box can make the size NaN or too large for an int: no image.
  const double maxSide = static_cast<double>( std::numeric_limits<int>::max() / 2 );
  if ( !( target.width() < maxSide ) || !( target.height() < maxSide ) )
    return QImage();
  // At least one pixel each way: a 1000 x 1 view box at size 20 would otherwise round to a height
  // of 0.
  const QSize px( std::max( 1, qRound( target.width() ) ), std::max( 1, qRound( target.height() ) ) );
  // 64 MiB at 4 bytes a pixel, so 4096 x 4096 is the largest square drawn. The cast comes first so
  // that the product cannot overflow an int.
  if ( static_cast<qint64>( px.width() ) * px.height() * 4 > 16 * MAX_IMAGE_BYTES )
    return QImage();
  QImage image( px, QImage::Format_ARGB32_Premultiplied );
  // A new QImage holds undefined pixels, which would show wherever the SVG draws nothing.
  image.fill( Qt::transparent );
  {
    QSvgRenderer renderer( e.content );
    // Stretches the drawing over the full rectangle, so a fixed aspect ratio distorts it rather
    // than leaving margins.
    renderer.setAspectRatioMode( Qt::IgnoreAspectRatio );
    QPainter p( &image );
    renderer.render( &p, QRectF( QPointF( 0, 0 ), QSizeF( px ) ) );
  }
  // The placeholder shown while a download is pending is not kept.
  fitsInCache = e.final && image.sizeInBytes() <= MAX_IMAGE_BYTES;
  if ( fitsInCache )
  {
    QMutexLocker locker( &mMutex );
    // The whole cache is dropped rather than single images: sixteen images of 4 MiB fill it
    // exactly and the next one empties it. Images already handed out live on, as QImage shares its
    // data. The byte count must be reset with the entries.
    if ( mImageBytes + image.sizeInBytes() > MAX_CACHE_BYTES )
    {
      mEntries.clear();
      mImageBytes = 0;
    }
    e.image = image;
    mEntries.insert( key( path, size, fill, stroke, strokeWidth, widthScaleFactor, fixedAspectRatio ), e );
    mImageBytes += image.sizeInBytes();
  }
  return image;
}

// Centred on the origin, unlike the image, which starts at its top left corner: a 50 x 25 picture
// begins at (-25, -12.5). The picture itself is not cached.
QPicture VlmSvgCache::svgAsPicture( const QString &path, double size, const QColor &fill, const QColor &stroke, double strokeWidth,
                                    double widthScaleFactor, bool forceVectorOutput, double fixedAspectRatio )
{
  Q_UNUSED( forceVectorOutput )
  QPicture picture;
  if ( !( size > 0 ) || size > 100000 )
    return picture;
  const Entry e = entry( path, size, fill, stroke, strokeWidth, widthScaleFactor, fixedAspectRatio );
  const QSizeF target = targetSize( e.viewbox, size, fixedAspectRatio );
  QSvgRenderer renderer( e.content );
  renderer.setAspectRatioMode( Qt::IgnoreAspectRatio );
  QPainter p( &picture );
  renderer.render( &p, QRectF( QPointF( -target.width() / 2.0, -target.height() / 2.0 ), target ) );
  // Completes the recording before the picture is handed out.
  p.end();
  return picture;
}

void VlmSvgCache::containsParams( const QString &path, bool &hasFillParam, QColor &defaultFillColor, bool &hasStrokeParam,
                                  QColor &defaultStrokeColor, bool &hasStrokeWidthParam, double &defaultStrokeWidth ) const
{
  // Left without initial values because the full overload sets all of them before it can return.
  bool hasDefaultFill, hasFillOpacity, hasDefaultFillOpacity, hasDefaultStroke, hasDefaultWidth, hasStrokeOpacity, hasDefaultStrokeOpacity;
  double fillOpacity, strokeOpacity;
  containsParams( path, hasFillParam, hasDefaultFill, defaultFillColor, hasFillOpacity, hasDefaultFillOpacity, fillOpacity,
                  hasStrokeParam, hasDefaultStroke, defaultStrokeColor, hasStrokeWidthParam, hasDefaultWidth, defaultStrokeWidth,
                  hasStrokeOpacity, hasDefaultStrokeOpacity, strokeOpacity );
}

// For an unreadable or pending source the flags stay false, so a web address has to be asked again
// after remoteSvgFetched(). The default colours are written only when a valid one is found;
// otherwise the caller's values remain.
void VlmSvgCache::containsParams( const QString &path, bool &hasFillParam, bool &hasDefaultFillParam, QColor &defaultFillColor,
                                  bool &hasFillOpacityParam, bool &hasDefaultFillOpacity, double &defaultFillOpacity,
                                  bool &hasStrokeParam, bool &hasDefaultStrokeColor, QColor &defaultStrokeColor,
                                  bool &hasStrokeWidthParam, bool &hasDefaultStrokeWidth, double &defaultStrokeWidth,
                                  bool &hasStrokeOpacityParam, bool &hasDefaultStrokeOpacity, double &defaultStrokeOpacity ) const
{
  hasFillParam = hasDefaultFillParam = hasFillOpacityParam = hasDefaultFillOpacity = false;
  hasStrokeParam = hasDefaultStrokeColor = hasStrokeWidthParam = hasDefaultStrokeWidth = false;
  hasStrokeOpacityParam = hasDefaultStrokeOpacity = false;
  defaultFillOpacity = defaultStrokeOpacity = 1.0;
  defaultStrokeWidth = 0.0;
  bool ok = false;
  const QByteArray data = readSvg( path, &ok );
  QDomDocument doc;
  if ( !ok || !doc.setContent( data ) )
    return;
  const QDomElement root = doc.documentElement();
  auto scan = [&root]( const QStringList & names )
  {
    ParamScan s;
    scanElement( root, names, s );
    return s;
  };
  // The names in these scans must match those in replaceValue(), or a parameter would be reported
  // but not replaced, or the reverse.
  const ParamScan fill = scan( { QStringLiteral( "fill" ), QStringLiteral( "fill-color" ) } );
  hasFillParam = fill.found;
  // A default such as "none" is not a colour: the parameter is then reported without a default.
  if ( fill.hasDefault && QColor( fill.defaultValue ).isValid() )
  {
    hasDefaultFillParam = true;
    defaultFillColor = QColor( fill.defaultValue );
  }
  const ParamScan fillOpacity = scan( { QStringLiteral( "fill-opacity" ) } );
  hasFillOpacityParam = fillOpacity.found;
  if ( fillOpacity.hasDefault )
  {
    hasDefaultFillOpacity = true;
    defaultFillOpacity = fillOpacity.defaultValue.toDouble();
  }
  const ParamScan stroke = scan( { QStringLiteral( "outline" ), QStringLiteral( "pen-color" ), QStringLiteral( "stroke" ), QStringLiteral( "stroke-color" ) } );
  hasStrokeParam = stroke.found;
  if ( stroke.hasDefault && QColor( stroke.defaultValue ).isValid() )
  {
    hasDefaultStrokeColor = true;
    defaultStrokeColor = QColor( stroke.defaultValue );
  }
  const ParamScan width = scan( { QStringLiteral( "outline-width" ), QStringLiteral( "stroke-width" ) } );
  hasStrokeWidthParam = width.found;
  if ( width.hasDefault )
  {
    hasDefaultStrokeWidth = true;
    // In the SVG's own units as written, without the conversion done in entry().
    defaultStrokeWidth = width.defaultValue.toDouble();
  }
  const ParamScan strokeOpacity = scan( { QStringLiteral( "outline-opacity" ), QStringLiteral( "stroke-opacity" ) } );
  hasStrokeOpacityParam = strokeOpacity.found;
  if ( strokeOpacity.hasDefault )
  {
    hasDefaultStrokeOpacity = true;
    defaultStrokeOpacity = strokeOpacity.defaultValue.toDouble();
  }
}

int VlmSvgCache::cachedImageCount() const
{
  // Held for the whole walk, as another thread may insert or clear entries meanwhile.
  QMutexLocker locker( &mMutex );
  int n = 0;
  for ( const Entry &e : mEntries )
    n += e.image.isNull() ? 0 : 1;
  return n;
}
