#include "vlmlayoutsvgdevice.h"

#include <QBuffer>
#include <QDomDocument>
#include <QHash>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QSet>
#include <QSvgGenerator>
#include <QUuid>
#include <QVector>
#include <QXmlStreamWriter>

#include <algorithm>

class VlmLayoutSvgDevice::Generator : public QSvgGenerator
{
  public:
    // the device answers every metric as the generator does, so that what is drawn on it is
    // laid out as it would be on the generator
    int deviceMetric( PaintDeviceMetric metric ) const { return QSvgGenerator::metric( metric ); }
    QPaintEngine *engine() const { return QSvgGenerator::paintEngine(); }
};

/**
 * The engine of the device: hands everything drawn to a painter on the generator and follows the
 * clip in force, in device coordinates, as the painter sets, intersects, restores and disables
 * it. When the clip that the next drawing falls under differs from the last one marked, a mark (a
 * text of a name no drawing can hold) goes into the generator's stream first.
 */
class VlmLayoutSvgEngine : public QPaintEngine
{
  public:
    //! What the drawing after a mark falls under: no clip, or every one of the paths.
    struct Mark
    {
      bool clipped = false;
      QVector<QPainterPath> paths;
    };

    explicit VlmLayoutSvgEngine( VlmLayoutSvgDevice *device )
      : mDevice( device )
      , mMarkName( QStringLiteral( "vlmclip%1-" ).arg( QUuid::createUuid().toString( QUuid::Id128 ) ) )
    {
      // the features of the generator's own engine, so that the painter emulates what it would
      // emulate for the generator and hands on the same calls
      const QPaintEngine *svg = device->mGenerator->engine();
      gccaps = PaintEngineFeatures();
      for ( int bit = 0; bit < 32; ++bit )
      {
        const PaintEngineFeature feature = static_cast<PaintEngineFeature>( 1u << bit );
        if ( svg && svg->hasFeature( feature ) )
          gccaps |= feature;
      }
    }

    bool begin( QPaintDevice * ) override
    {
      mDevice->mOutput.clear();
      mMarks.clear();
      mClipPaths.clear();
      mClipEnabled = false;
      mClipChanged = false;
      mMarkedClip = false;
      mMarkedPaths.clear();
      mBuffer.setBuffer( &mDevice->mOutput );
      if ( !mBuffer.open( QIODevice::WriteOnly ) )
        return false;
      mDevice->mGenerator->setOutputDevice( &mBuffer );
      if ( !mInner.begin( mDevice->mGenerator.get() ) )
      {
        mBuffer.close();
        return false;
      }
      return true;
    }

    bool end() override
    {
      const bool ended = mInner.isActive() ? mInner.end() : false;
      mBuffer.close();
      mDevice->mGenerator->setOutputDevice( nullptr );
      return ended;
    }

    Type type() const override { return QPaintEngine::SVG; }

    void updateState( const QPaintEngineState &state ) override
    {
      const DirtyFlags flags = state.state();
      if ( flags & DirtyTransform )
      {
        mMatrix = state.transform();
        mInner.setTransform( mMatrix );
      }
      if ( flags & DirtyPen )
        mInner.setPen( state.pen() );
      if ( flags & DirtyBrush )
        mInner.setBrush( state.brush() );
      if ( flags & DirtyBrushOrigin )
        mInner.setBrushOrigin( state.brushOrigin() );
      if ( flags & DirtyBackground )
        mInner.setBackground( state.backgroundBrush() );
      if ( flags & DirtyBackgroundMode )
        mInner.setBackgroundMode( state.backgroundMode() );
      if ( flags & DirtyHints )
      {
        const QPainter::RenderHints hints = state.renderHints();
        mInner.setRenderHints( mInner.renderHints() & ~hints, false );
        mInner.setRenderHints( hints, true );
      }
      if ( flags & DirtyOpacity )
        mInner.setOpacity( state.opacity() );
      if ( flags & DirtyCompositionMode )
        mInner.setCompositionMode( state.compositionMode() );
      if ( flags & DirtyFont )
        mInner.setFont( state.font() );

      // the clip, as the painter hands it on: a path or a region in the coordinates of the
      // transform in force when it was set (a restore replays the clips it brings back, each
      // with its own transform)
      if ( flags & DirtyClipPath )
      {
        mClipEnabled = true;
        updateClipPath( state.clipPath(), state.clipOperation() );
      }
      else if ( flags & DirtyClipRegion )
      {
        mClipEnabled = true;
        QPainterPath path;
        for ( const QRect &rect : state.clipRegion() )
          path.addRect( rect );
        updateClipPath( path, state.clipOperation() );
      }
      else if ( flags & DirtyClipEnabled )
      {
        mClipEnabled = state.isClipEnabled();
        mClipChanged = true;
      }
      mTextStateSynced = false;
    }

    void drawPath( const QPainterPath &path ) override
    {
      prepare();
      mInner.drawPath( path );
    }
    void drawRects( const QRectF *rects, int count ) override
    {
      prepare();
      mInner.drawRects( rects, count );
    }
    void drawLines( const QLineF *lines, int count ) override
    {
      prepare();
      mInner.drawLines( lines, count );
    }
    void drawEllipse( const QRectF &rect ) override
    {
      prepare();
      mInner.drawEllipse( rect );
    }
    void drawPoints( const QPointF *points, int count ) override
    {
      prepare();
      mInner.drawPoints( points, count );
    }
    void drawPolygon( const QPointF *points, int count, PolygonDrawMode mode ) override
    {
      prepare();
      switch ( mode )
      {
        case PolylineMode:
          mInner.drawPolyline( points, count );
          break;
        case ConvexMode:
          mInner.drawConvexPolygon( points, count );
          break;
        case WindingMode:
          mInner.drawPolygon( points, count, Qt::WindingFill );
          break;
        case OddEvenMode:
          mInner.drawPolygon( points, count, Qt::OddEvenFill );
          break;
      }
    }
    void drawPixmap( const QRectF &rect, const QPixmap &pixmap, const QRectF &source ) override
    {
      prepare();
      mInner.drawPixmap( rect, pixmap, source );
    }
    void drawTiledPixmap( const QRectF &rect, const QPixmap &pixmap, const QPointF &offset ) override
    {
      prepare();
      mInner.drawTiledPixmap( rect, pixmap, offset );
    }
    void drawImage( const QRectF &rect, const QImage &image, const QRectF &source, Qt::ImageConversionFlags flags ) override
    {
      prepare();
      mInner.drawImage( rect, image, source, flags );
    }
    void drawTextItem( const QPointF &position, const QTextItem &item ) override
    {
      prepare();
      // the text item goes on as it is (its text, font and place), to the generator's engine in
      // the state of the painter on it
      QPaintEngine *svg = mInner.paintEngine();
      if ( !svg )
        return;
      if ( !mTextStateSynced )
      {
        svg->syncState();
        mTextStateSynced = true;
      }
      svg->drawTextItem( position, item );
    }

    bool isMark( const QString &text, int &index ) const
    {
      if ( !text.startsWith( mMarkName ) )
        return false;
      bool ok = false;
      index = text.midRef( mMarkName.size() ).toInt( &ok );
      return ok && index >= 0 && index < mMarks.size();
    }

    const QVector<Mark> &marks() const { return mMarks; }

  private:
    void updateClipPath( const QPainterPath &path, Qt::ClipOperation operation )
    {
      mClipChanged = true;
      switch ( operation )
      {
        case Qt::NoClip:
          mClipEnabled = false;
          mClipPaths.clear();
          break;
        case Qt::ReplaceClip:
          mClipPaths.clear();
          mClipPaths.append( mMatrix.map( path ) );
          break;
        case Qt::IntersectClip:
          mClipPaths.append( mMatrix.map( path ) );
          break;
      }
    }

    //! The rectangle that \a path outlines when it is one with sides along the axes.
    static bool axisRectangle( const QPainterPath &path, QRectF &rect )
    {
      if ( path.elementCount() != 5 )
        return false;
      for ( int i = 0; i < 5; ++i )
        if ( path.elementAt( i ).type != ( i == 0 ? QPainterPath::MoveToElement : QPainterPath::LineToElement ) )
          return false;
      const QPointF p0 = path.elementAt( 0 ), p1 = path.elementAt( 1 ), p2 = path.elementAt( 2 ), p3 = path.elementAt( 3 ), p4 = path.elementAt( 4 );
      if ( p4 != p0 )
        return false;
      const bool horizontalFirst = p0.y() == p1.y() && p1.x() == p2.x() && p2.y() == p3.y() && p3.x() == p0.x();
      const bool verticalFirst = p0.x() == p1.x() && p1.y() == p2.y() && p2.x() == p3.x() && p3.y() == p0.y();
      if ( !horizontalFirst && !verticalFirst )
        return false;
      rect = QRectF( p0, p2 ).normalized();
      return true;
    }

    /**
     * The clip in force as paths that all clip (the drawing shows where every one of them
     * holds): the rectangles along the axes intersected into one, every other path as it is.
     * Paths are not intersected with each other: the path clipper loses shapes that share an
     * edge (the halves of one rotated rectangle), where nested clips are exact.
     */
    QVector<QPainterPath> clipsInForce() const
    {
      QVector<QPainterPath> clips;
      bool haveRect = false;
      QRectF clipRect;
      for ( const QPainterPath &path : mClipPaths )
      {
        QRectF rect;
        if ( axisRectangle( path, rect ) )
        {
          clipRect = haveRect ? clipRect.intersected( rect ) : rect;
          haveRect = true;
        }
        else
          clips.append( path );
      }
      if ( haveRect )
      {
        // an empty rectangle clips everything away: the empty path
        QPainterPath path;
        if ( !clipRect.isEmpty() )
          path.addRect( clipRect );
        clips.prepend( path );
      }
      return clips;
    }

    //! Marks the clip that the next drawing falls under, when it is another than the last one marked.
    void prepare()
    {
      if ( !mClipChanged )
        return;
      mClipChanged = false;
      const bool clipped = mClipEnabled && !mClipPaths.isEmpty();
      const QVector<QPainterPath> paths = clipped ? clipsInForce() : QVector<QPainterPath>();
      if ( clipped == mMarkedClip && ( !clipped || paths == mMarkedPaths ) )
        return;
      mMarkedClip = clipped;
      mMarkedPaths = paths;
      mMarks.append( Mark{ clipped, paths } );
      mInner.save();
      mInner.resetTransform();
      mInner.setOpacity( 1.0 );
      mInner.setPen( QPen( Qt::black ) );
      mInner.setFont( QFont() );
      mInner.drawText( QPointF( 0, 0 ), mMarkName + QString::number( mMarks.size() - 1 ) );
      mInner.restore();
      mTextStateSynced = false;
    }

    VlmLayoutSvgDevice *mDevice = nullptr;
    const QString mMarkName;
    QBuffer mBuffer;
    QPainter mInner;
    QTransform mMatrix;
    bool mClipEnabled = false;
    bool mClipChanged = false;
    QVector<QPainterPath> mClipPaths;
    bool mMarkedClip = false;
    QVector<QPainterPath> mMarkedPaths;
    QVector<Mark> mMarks;
    bool mTextStateSynced = false;
};

VlmLayoutSvgDevice::VlmLayoutSvgDevice()
  : mGenerator( std::make_unique<Generator>() )
{
  mEngine = std::make_unique<VlmLayoutSvgEngine>( this );
}

VlmLayoutSvgDevice::~VlmLayoutSvgDevice() = default;

QSvgGenerator &VlmLayoutSvgDevice::generator()
{
  return *mGenerator;
}

QPaintEngine *VlmLayoutSvgDevice::paintEngine() const
{
  return mEngine.get();
}

int VlmLayoutSvgDevice::metric( PaintDeviceMetric metric ) const
{
  return mGenerator->deviceMetric( metric );
}

namespace
{
  QString pathData( const QPainterPath &path )
  {
    QString data;
    const auto number = []( double v ) { return QString::number( v, 'g', 12 ); };
    for ( int i = 0; i < path.elementCount(); ++i )
    {
      const QPainterPath::Element e = path.elementAt( i );
      switch ( e.type )
      {
        case QPainterPath::MoveToElement:
          data += QStringLiteral( "M%1,%2" ).arg( number( e.x ), number( e.y ) );
          break;
        case QPainterPath::LineToElement:
          data += QStringLiteral( "L%1,%2" ).arg( number( e.x ), number( e.y ) );
          break;
        case QPainterPath::CurveToElement:
          if ( i + 2 < path.elementCount() )
          {
            const QPainterPath::Element c2 = path.elementAt( i + 1 ), end = path.elementAt( i + 2 );
            data += QStringLiteral( "C%1,%2 %3,%4 %5,%6" ).arg( number( e.x ), number( e.y ), number( c2.x ), number( c2.y ), number( end.x ), number( end.y ) );
            i += 2;
          }
          break;
        case QPainterPath::CurveToDataElement:
          break;
      }
    }
    return data;
  }

  //! Every element below \a root, \a root too.
  QList<QDomElement> allElements( const QDomElement &root )
  {
    QList<QDomElement> elements;
    QList<QDomElement> stack { root };
    while ( !stack.isEmpty() )
    {
      const QDomElement e = stack.takeLast();
      elements << e;
      for ( QDomElement child = e.lastChildElement(); !child.isNull(); child = child.previousSiblingElement() )
        stack << child;
    }
    return elements;
  }

  //! Gives every identifier below \a root the prefix, and every reference to one of them.
  void prefixIdentifiers( const QDomElement &root, const QString &prefix )
  {
    const QList<QDomElement> elements = allElements( root );
    QSet<QString> ids;
    for ( const QDomElement &e : elements )
      if ( e.hasAttribute( QStringLiteral( "id" ) ) )
        ids.insert( e.attribute( QStringLiteral( "id" ) ) );
    if ( ids.isEmpty() )
      return;
    for ( QDomElement e : elements )
    {
      const QDomNamedNodeMap attributes = e.attributes();
      for ( int i = 0; i < attributes.count(); ++i )
      {
        QDomAttr attribute = attributes.item( i ).toAttr();
        const QString name = attribute.name();
        const QString value = attribute.value();
        if ( name == QLatin1String( "id" ) )
          attribute.setValue( prefix + value );
        else if ( name.endsWith( QLatin1String( "href" ) ) && value.startsWith( '#' ) && ids.contains( value.mid( 1 ) ) )
          attribute.setValue( '#' + prefix + value.mid( 1 ) );
        else if ( value.contains( QLatin1String( "url(#" ) ) )
        {
          QString rewritten;
          int from = 0;
          for ( int at = value.indexOf( QLatin1String( "url(#" ) ); at >= 0; at = value.indexOf( QLatin1String( "url(#" ), from ) )
          {
            const int start = at + 5;
            const int close = value.indexOf( ')', start );
            if ( close < 0 )
              break;
            const QString id = value.mid( start, close - start );
            rewritten += value.midRef( from, start - from );
            rewritten += ids.contains( id ) ? prefix + id : id;
            from = close;
          }
          rewritten += value.midRef( from );
          attribute.setValue( rewritten );
        }
      }
    }
  }
}

void VlmLayoutSvgDevice::declareFullProfile( QDomElement &root )
{
  root.setAttribute( QStringLiteral( "version" ), QStringLiteral( "1.1" ) );
  root.removeAttribute( QStringLiteral( "baseProfile" ) );
}

namespace
{
  /**
   * \a utf8 without the characters that XML 1.0 does not allow (control characters other than
   * tab and line ends, U+FFFE and U+FFFF): the generator writes a text's characters as they
   * are, and one of them in a label would leave a document no reader reads.
   */
  QByteArray withoutForbiddenCharacters( const QByteArray &utf8 )
  {
    QByteArray out;
    out.reserve( utf8.size() );
    const int size = utf8.size();
    for ( int i = 0; i < size; ++i )
    {
      const unsigned char c = static_cast<unsigned char>( utf8.at( i ) );
      if ( c < 0x20 && c != '\t' && c != '\n' && c != '\r' )
        continue;
      if ( c == 0xEF && i + 2 < size && static_cast<unsigned char>( utf8.at( i + 1 ) ) == 0xBF
           && ( static_cast<unsigned char>( utf8.at( i + 2 ) ) == 0xBE || static_cast<unsigned char>( utf8.at( i + 2 ) ) == 0xBF ) )
      {
        i += 2;
        continue;
      }
      out.append( static_cast<char>( c ) );
    }
    return out;
  }
}

namespace
{
  /**
   * \a svg with the font families it names escaped: the generator writes a family as it is
   * (font-family="A & B"), and one holding a markup character would leave a document no
   * reader reads. It writes the family first and the size right after, and escapes every text
   * it writes, so that the value runs from font-family=" to the next " font-size=".
   */
  QByteArray withEscapedFontFamilies( const QByteArray &svg )
  {
    static const QByteArray start( "font-family=\"" );
    static const QByteArray end( "\" font-size=\"" );
    QByteArray out;
    int from = 0;
    for ( int at = svg.indexOf( start ); at >= 0; at = svg.indexOf( start, from ) )
    {
      const int valueStart = at + start.size();
      const int valueEnd = svg.indexOf( end, valueStart );
      if ( valueEnd < 0 )
        break;
      const QByteArray value = svg.mid( valueStart, valueEnd - valueStart );
      out += svg.mid( from, valueStart - from );
      if ( value.contains( '&' ) || value.contains( '<' ) || value.contains( '>' ) || value.contains( '"' ) )
        out += QString::fromUtf8( value ).toHtmlEscaped().toUtf8();
      else
        out += value;
      from = valueEnd;
    }
    if ( from == 0 )
      return svg;
    out += svg.mid( from );
    return out;
  }
}

QByteArray VlmLayoutSvgDevice::document() const
{
  if ( mOutput.isEmpty() )
    return QByteArray();
  const QByteArray output = withEscapedFontFamilies( withoutForbiddenCharacters( mOutput ) );
  const QVector<VlmLayoutSvgEngine::Mark> &marks = mEngine->marks();
  if ( marks.isEmpty() && mIdPrefix.isEmpty() )
    return output;

  QDomDocument document;
  if ( !document.setContent( output ) )
    return QByteArray();
  QDomElement root = document.documentElement();
  if ( !marks.isEmpty() )
  {
    // The generator writes one group of defaults, and in it one group a change of the painter's
    // state, each holding what was drawn in that state. The drawing between two marks goes
    // into a group clipped by the clip path of the first mark (or straight into the group of
    // defaults where no clip holds), the groups of states split at the marks.
    QDomElement body = root.lastChildElement( QStringLiteral( "g" ) );
    if ( body.isNull() )
      return QByteArray();
    QDomElement defs = root.firstChildElement( QStringLiteral( "defs" ) );
    if ( defs.isNull() )
    {
      defs = document.createElement( QStringLiteral( "defs" ) );
      root.insertBefore( defs, body );
    }
    QDomElement newBody = body.cloneNode( false ).toElement();
    QDomElement container = newBody;
    QHash<QString, QString> clipIds;
    for ( QDomNode stateNode = body.firstChild(); !stateNode.isNull(); )
    {
      const QDomNode nextState = stateNode.nextSibling();
      QDomElement state = stateNode.toElement();
      if ( state.isNull() || state.tagName() != QLatin1String( "g" ) )
      {
        container.appendChild( stateNode );
        stateNode = nextState;
        continue;
      }
      QDomElement fragment;
      for ( QDomNode node = state.firstChild(); !node.isNull(); )
      {
        const QDomNode next = node.nextSibling();
        const QDomElement element = node.toElement();
        int index = -1;
        if ( !element.isNull() && element.tagName() == QLatin1String( "text" ) && mEngine->isMark( element.text(), index ) )
        {
          const VlmLayoutSvgEngine::Mark &mark = marks.at( index );
          // each path of the clip a group nested in the one before
          container = newBody;
          for ( const QPainterPath &path : mark.paths )
          {
            const Qt::FillRule rule = path.fillRule();
            const QString data = pathData( path );
            const QString key = data + ( rule == Qt::WindingFill ? QStringLiteral( "w" ) : QStringLiteral( "e" ) );
            QString id = clipIds.value( key );
            if ( id.isEmpty() )
            {
              id = QStringLiteral( "clip%1" ).arg( clipIds.size() + 1 );
              clipIds.insert( key, id );
              QDomElement clipPath = document.createElement( QStringLiteral( "clipPath" ) );
              clipPath.setAttribute( QStringLiteral( "id" ), id );
              clipPath.setAttribute( QStringLiteral( "clipPathUnits" ), QStringLiteral( "userSpaceOnUse" ) );
              // an empty clip hides everything: the clip path then holds no shape
              if ( !data.isEmpty() )
              {
                QDomElement shape = document.createElement( QStringLiteral( "path" ) );
                shape.setAttribute( QStringLiteral( "d" ), data );
                shape.setAttribute( QStringLiteral( "clip-rule" ), rule == Qt::WindingFill ? QStringLiteral( "nonzero" ) : QStringLiteral( "evenodd" ) );
                clipPath.appendChild( shape );
              }
              defs.appendChild( clipPath );
            }
            QDomElement group = document.createElement( QStringLiteral( "g" ) );
            group.setAttribute( QStringLiteral( "clip-path" ), QStringLiteral( "url(#%1)" ).arg( id ) );
            container.appendChild( group );
            container = group;
          }
          fragment = QDomElement();
        }
        else
        {
          if ( fragment.isNull() )
          {
            fragment = state.cloneNode( false ).toElement();
            container.appendChild( fragment );
          }
          fragment.appendChild( node );
        }
        node = next;
      }
      stateNode = nextState;
    }
    root.replaceChild( newBody, body );
    if ( !clipIds.isEmpty() )
      declareFullProfile( root );
  }
  if ( !mIdPrefix.isEmpty() )
    prefixIdentifiers( root, mIdPrefix );
  return writeDocument( document );
}

namespace
{
  void writeNode( QXmlStreamWriter &writer, const QDomNode &node )
  {
    switch ( node.nodeType() )
    {
      case QDomNode::ElementNode:
      {
        const QDomElement element = node.toElement();
        writer.writeStartElement( element.tagName() );
        const QDomNamedNodeMap map = element.attributes();
        QVector<QPair<QString, QString>> attributes;
        attributes.reserve( map.count() );
        for ( int i = 0; i < map.count(); ++i )
        {
          const QDomAttr attribute = map.item( i ).toAttr();
          attributes.append( qMakePair( attribute.name(), attribute.value() ) );
        }
        std::sort( attributes.begin(), attributes.end() );
        for ( const auto &attribute : qAsConst( attributes ) )
          writer.writeAttribute( attribute.first, attribute.second );
        for ( QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling() )
          writeNode( writer, child );
        writer.writeEndElement();
        break;
      }
      case QDomNode::TextNode:
        writer.writeCharacters( node.nodeValue() );
        break;
      case QDomNode::CDATASectionNode:
        writer.writeCDATA( node.nodeValue() );
        break;
      case QDomNode::CommentNode:
        writer.writeComment( node.nodeValue() );
        break;
      default:
        break;
    }
  }
}

QByteArray VlmLayoutSvgDevice::writeDocument( const QDomDocument &document )
{
  QByteArray out;
  QXmlStreamWriter writer( &out );
  writer.setAutoFormatting( true );
  writer.setAutoFormattingIndent( 1 );
  writer.writeStartDocument( QStringLiteral( "1.0" ), false );
  writeNode( writer, document.documentElement() );
  writer.writeEndDocument();
  return out;
}
