/*
 * Turns the text of a request parameter into typed values. Nearly all conversions start from
 * toString(), which picks the value or else the default, and they report failure through ok with
 * an empty or zero result instead of throwing; the caller decides whether to call raiseError(). A
 * parameter without any text is not an error: it converts to an empty list, a null object or zero
 * with ok true. Only loadUrl() treats it as a failure, since it has nothing to fetch. The
 * conversions change no member, so they can be called in any order.
 */
#include "vlmserverparameterdefinition.h"
#include "vlmserverexception.h"
#include "vlmserversettings.h"
#include "vlmvertexiterator.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <cmath>

namespace
{
  // Splits at the delimiter outside of parentheses, so that WKT lists can use commas.
  QStringList splitTopLevel( const QString &text, QChar delimiter )
  {
    // "POINT(1 2),LINESTRING(0 0,1 1)" gives two parts, because the second comma is met at depth
    // 1. A stray ')' leaves the depth at 0; a negative depth would stop all later splitting.
    QStringList parts;
    int depth = 0;
    QString current;
    for ( const QChar c : text )
    {
      if ( c == '(' )
        ++depth;
      else if ( c == ')' )
        depth = std::max( 0, depth - 1 );
      if ( c == delimiter && depth == 0 )
      {
        parts << current;
        current.clear();
      }
      else
        current.append( c );
    }
    parts << current;
    return parts;
  }

  // In bytes (16777216); loadUrl() aborts a download that goes beyond it.
  const qint64 MAX_LOADED_SIZE = 16 * 1024 * 1024;

  // A number of a parameter: Qt's parser accepts "nan" and "inf", which no coordinate, size or
  // scale can be, so only finite values convert.
  double toFiniteDouble( const QString &text, bool &ok )
  {
    const double v = text.toDouble( &ok );
    if ( ok && !std::isfinite( v ) )
      ok = false;
    return ok ? v : 0.0;
  }

  // The WKT reader takes "nan" and "inf" as coordinates too.
  bool hasFiniteVertices( const VlmGeometry &geometry )
  {
    VlmVertexIterator it = geometry.vertices();
    while ( it.hasNext() )
    {
      const VlmPoint p = it.next();
      if ( !std::isfinite( p.x() ) || !std::isfinite( p.y() ) )
        return false;
    }
    return true;
  }
}

VlmServerParameterDefinition::VlmServerParameterDefinition( QVariant::Type type, const QVariant &defaultValue )
  : mType( type )
  , mDefaultValue( defaultValue )
{
}

QString VlmServerParameterDefinition::typeName() const
{
  return QString::fromLatin1( QVariant::typeToName( mType ) );
}

bool VlmServerParameterDefinition::isValid() const
{
  // An empty value counts as not set, as in toString(). When the default is empty too, the
  // parameter is simply absent, which is valid for every type.
  const QVariant value = mValue.isValid() && !mValue.toString().isEmpty() ? mValue : mDefaultValue;
  if ( !value.isValid() || value.toString().isEmpty() )
    return true;
  // canConvert() compares only the types, so "abc" passes it for an int; convert() tries the
  // actual text. It changes its object, hence the copy.
  return value.canConvert( static_cast<int>( mType ) ) && QVariant( value ).convert( static_cast<int>( mType ) );
}

QString VlmServerParameterDefinition::toString() const
{
  if ( mValue.isValid() && !mValue.toString().isEmpty() )
    return mValue.toString();
  return mDefaultValue.toString();
}

QStringList VlmServerParameterDefinition::toStringList( char delimiter ) const
{
  QStringList list;
  const QString text = toString();
  if ( text.isEmpty() )
    return list;
  // Empty parts are dropped, so "a, ,b" gives "a" and "b": an index in the result need not be the
  // position in the text.
  for ( const QString &part : text.split( QChar( delimiter ) ) )
  {
    const QString t = part.trimmed();
    if ( !t.isEmpty() )
      list << t;
  }
  return list;
}

QList<int> VlmServerParameterDefinition::toIntList( bool &ok, char delimiter ) const
{
  ok = true;
  QList<int> values;
  for ( const QString &part : toStringList( delimiter ) )
  {
    bool partOk = false;
    const int v = part.toInt( &partOk );
    // One bad part fails the whole list, so that a caller never works with a partial one.
    if ( !partOk )
    {
      ok = false;
      return QList<int>();
    }
    values << v;
  }
  return values;
}

QList<double> VlmServerParameterDefinition::toDoubleList( bool &ok, char delimiter ) const
{
  ok = true;
  QList<double> values;
  for ( const QString &part : toStringList( delimiter ) )
  {
    bool partOk = false;
    const double v = toFiniteDouble( part, partOk );
    if ( !partOk )
    {
      ok = false;
      return QList<double>();
    }
    values << v;
  }
  return values;
}

static QColor parseColor( const QString &text, bool &ok )
{
  ok = true;
  QString t = text.trimmed();
  if ( t.isEmpty() )
    return QColor();
  // QColor does not know the 0x prefix: "0xFF8800" becomes "#FF8800". With eight digits QColor
  // reads the alpha first, as in "#AARRGGBB".
  if ( t.startsWith( QLatin1String( "0x" ), Qt::CaseInsensitive ) )
    t = QStringLiteral( "#" ) + t.mid( 2 );
  QColor c( t );
  if ( c.isValid() )
    return c;
  ok = false;
  return QColor();
}

QList<QColor> VlmServerParameterDefinition::toColorList( bool &ok, char delimiter ) const
{
  ok = true;
  QList<QColor> colors;
  for ( const QString &part : toStringList( delimiter ) )
  {
    // With a comma as delimiter the items must be names or hex values: "255,0,0" is cut into three
    // parts, and "255" alone is no colour.
    const QColor c = parseColor( part, ok );
    if ( !ok )
      return QList<QColor>();
    colors << c;
  }
  return colors;
}

QList<VlmGeometry> VlmServerParameterDefinition::toGeomList( bool &ok, char delimiter ) const
{
  ok = true;
  QList<VlmGeometry> geoms;
  const QString text = toString();
  if ( text.trimmed().isEmpty() )
    return geoms;
  for ( const QString &part : splitTopLevel( text, QChar( delimiter ) ) )
  {
    const QString wkt = part.trimmed();
    if ( wkt.isEmpty() )
      continue;
    const VlmGeometry g = VlmGeometry::fromWkt( wkt );
    if ( g.isNull() || !hasFiniteVertices( g ) )
    {
      ok = false;
      return QList<VlmGeometry>();
    }
    geoms << g;
  }
  return geoms;
}

VlmRectangle VlmServerParameterDefinition::toRectangle( bool &ok ) const
{
  ok = true;
  const QString text = toString();
  if ( text.trimmed().isEmpty() )
    return VlmRectangle();
  // Split directly and not with toStringList(), which would drop empty parts: "1,2,,3,4" must fail
  // for having five parts and not pass as four numbers.
  const QStringList parts = text.split( ',' );
  if ( parts.size() != 4 )
  {
    ok = false;
    return VlmRectangle();
  }
  double v[4];
  for ( int i = 0; i < 4; ++i )
  {
    v[i] = toFiniteDouble( parts[i].trimmed(), ok );
    if ( !ok )
      return VlmRectangle();
  }
  return VlmRectangle( v[0], v[1], v[2], v[3] );
}

int VlmServerParameterDefinition::toInt( bool &ok ) const
{
  ok = true;
  const QString text = toString().trimmed();
  if ( text.isEmpty() )
    return 0;
  // Plain integers are parsed as such first; the detour through double is only for texts like
  // "12.0" or "3e2" (300). A fraction is cut off, so "12.7" gives 12.
  const int v = text.toInt( &ok );
  if ( ok )
    return v;
  // a value such as "12.0"
  const double d = toFiniteDouble( text, ok );
  // The range is tested before the cast, because casting a double that does not fit an int is
  // undefined behaviour.
  if ( ok && d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max() )
    return static_cast<int>( d );
  ok = false;
  return 0;
}

double VlmServerParameterDefinition::toDouble( bool &ok ) const
{
  ok = true;
  const QString text = toString().trimmed();
  if ( text.isEmpty() )
    return 0.0;
  return toFiniteDouble( text, ok );
}

bool VlmServerParameterDefinition::toBool() const
{
  // There is no failure flag: a text that is neither a listed word nor a non-zero integer is
  // false. "2" and "-1" are true, "off" and "1.5" are false.
  const QString text = toString().trimmed();
  return text.compare( QLatin1String( "true" ), Qt::CaseInsensitive ) == 0
         || text.compare( QLatin1String( "yes" ), Qt::CaseInsensitive ) == 0
         || text.compare( QLatin1String( "on" ), Qt::CaseInsensitive ) == 0
         || text.toInt() != 0;
}

QColor VlmServerParameterDefinition::toColor( bool &ok ) const
{
  const QString text = toString();
  const QStringList parts = text.split( ',' );
  if ( parts.size() == 3 || parts.size() == 4 )
  {
    // Alpha is preset to opaque, so "255,128,0" and "255,128,0,255" give the same colour.
    int c[4] = { 0, 0, 0, 255 };
    ok = true;
    for ( int i = 0; i < parts.size() && ok; ++i )
      c[i] = parts[i].trimmed().toInt( &ok );
    if ( ok )
    {
      // QColor is invalid when a component lies outside 0 to 255, so "300,0,0" fails here.
      const QColor color( c[0], c[1], c[2], c[3] );
      ok = color.isValid();
      return ok ? color : QColor();
    }
    return QColor();
  }
  return parseColor( text, ok );
}

QUrl VlmServerParameterDefinition::toUrl( bool &ok ) const
{
  const QString text = toString();
  ok = true;
  if ( text.isEmpty() )
    return QUrl();
  // fromUserInput() completes a missing scheme: "example.com/a" becomes an http URL.
  const QUrl url = QUrl::fromUserInput( text );
  ok = url.isValid();
  return ok ? url : QUrl();
}

QString VlmServerParameterDefinition::loadUrl( bool &ok ) const
{
  // Stays false until a complete 2xx reply has been read, so each early return below is a failure.
  ok = false;
  bool urlOk = false;
  const QUrl url = toUrl( urlOk );
  if ( !urlOk || url.isEmpty() )
    return QString();
  const QString scheme = url.scheme().toLower();
  if ( scheme != QLatin1String( "http" ) && scheme != QLatin1String( "https" ) )
    return QString();
  if ( !VlmServerSettings::allowedUrlHosts().contains( url.host().toLower() ) )
    return QString();

  QNetworkAccessManager manager;
  QNetworkRequest request( url );
  // A followed redirect could lead to a host that was not checked against the setting. Left
  // manual, a 3xx reply ends the request and then fails the 2xx test below.
  request.setAttribute( QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy );
  QNetworkReply *reply = manager.get( request );
  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot( true );
  QObject::connect( &timer, &QTimer::timeout, &loop, &QEventLoop::quit );
  QObject::connect( reply, &QNetworkReply::finished, &loop, &QEventLoop::quit );
  // Aborting finishes the reply with an error, which quits the loop and makes the load fail
  // instead of returning cut content.
  QObject::connect( reply, &QNetworkReply::downloadProgress, reply, [reply]( qint64 received, qint64 ) {
    if ( received > MAX_LOADED_SIZE )
      reply->abort();
  } );
  // Waits at most ten seconds. The local loop also runs other events of this thread meanwhile; on
  // a timeout the reply is still unfinished and the load fails.
  timer.start( 10000 );
  // If the reply had already finished, its signal would not come again and the loop would sit
  // until the timeout.
  if ( !reply->isFinished() )
    loop.exec();
  QString content;
  if ( reply->isFinished() && reply->error() == QNetworkReply::NoError
       && reply->attribute( QNetworkRequest::HttpStatusCodeAttribute ).toInt() / 100 == 2 )
  {
    content = QString::fromUtf8( reply->readAll() );
    ok = true;
  }
  // Stops a transfer that timed out. The reply is deleted here, while its manager still exists.
  reply->abort();
  delete reply;
  return content;
}

void VlmServerParameterDefinition::raiseError( const QString &msg )
{
  throw VlmBadRequestException( QStringLiteral( "InvalidParameterValue" ), msg );
}
