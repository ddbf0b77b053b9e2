#include "vlmfields.h"

#include <QColor>
#include <algorithm>
#include <QFont>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace
{
  // The data of every empty collection made by the default constructor: shared until one is
  // changed (the first change detaches), so that a new feature, which holds an empty collection
  // until its fields are set, allocates nothing for it. It holds a reference of its own and is
  // never deleted.
  VlmFieldsPrivate *emptyFieldsData()
  {
    static VlmFieldsPrivate *const shared = []
    {
      VlmFieldsPrivate *data = new VlmFieldsPrivate;
      data->ref.ref();
      return data;
    }();
    return shared;
  }
} // namespace

VlmFields::VlmFields() : d( emptyFieldsData() ) {}
VlmFields::VlmFields( const VlmFields &other ) = default;
VlmFields &VlmFields::operator=( const VlmFields &other ) = default;
VlmFields::~VlmFields() = default;

bool VlmFields::append( const VlmField &field, FieldOrigin origin, int originIndex )
{
  if ( indexFromName( field.name() ) >= 0 )
    return false;
  d->fields.append( Field{ field, origin, originIndex } );
  d->nameToIndex.insert( field.name(), d->fields.count() - 1 );
  return true;
}

bool VlmFields::appendExpressionField( const VlmField &field, int originIndex )
{
  return append( field, OriginExpression, originIndex );
}

void VlmFields::remove( int fieldIdx )
{
  if ( !exists( fieldIdx ) )
    return;
  d->fields.remove( fieldIdx );
  d->nameToIndex.clear();
  for ( int i = 0; i < d->fields.count(); ++i )
    d->nameToIndex.insert( d->fields.at( i ).field.name(), i );
}

void VlmFields::extend( const VlmFields &other )
{
  for ( const Field &f : other.d->fields )
    append( f.field, f.origin, f.originIndex );
}

void VlmFields::clear()
{
  d->fields.clear();
  d->nameToIndex.clear();
}

bool VlmFields::isEmpty() const { return d->fields.isEmpty(); }
int VlmFields::count() const { return d->fields.count(); }

VlmField VlmFields::at( int i ) const
{
  return exists( i ) ? d->fields.at( i ).field : VlmField();
}

VlmField VlmFields::field( const QString &name ) const
{
  return at( indexFromName( name ) );
}

VlmFields::FieldOrigin VlmFields::fieldOrigin( int fieldIdx ) const
{
  return exists( fieldIdx ) ? d->fields.at( fieldIdx ).origin : OriginUnknown;
}

int VlmFields::fieldOriginIndex( int fieldIdx ) const
{
  return exists( fieldIdx ) ? d->fields.at( fieldIdx ).originIndex : -1;
}

namespace
{
  /**
   * Draws the icon of a field on demand: a rounded tag in the colour of the field's origin
   * with a short text for its type. Nothing is drawn before the icon is painted, so icons
   * can be made without a GUI application.
   */
  class VlmFieldIconEngine : public QIconEngine
  {
    public:
      VlmFieldIconEngine( const QString &text, const QColor &color ) : mText( text ), mColor( color ) {}

      void paint( QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State ) override
      {
        if ( !painter || rect.isEmpty() )
          return;
        painter->save();
        painter->setRenderHint( QPainter::Antialiasing );
        QColor fill = mColor;
        if ( mode == QIcon::Disabled )
          fill = QColor::fromHsv( fill.hsvHue(), 0, fill.value() );
        else if ( mode == QIcon::Selected || mode == QIcon::Active )
          fill = fill.darker( 120 );
        const qreal radius = rect.height() / 5.0;
        QPainterPath path;
        path.addRoundedRect( QRectF( rect ).adjusted( 0.5, 0.5, -0.5, -0.5 ), radius, radius );
        painter->fillPath( path, fill );
        QFont font = painter->font();
        font.setBold( true );
        font.setPixelSize( std::max( 1, rect.height() * ( mText.size() > 2 ? 4 : 5 ) / 10 ) );
        painter->setFont( font );
        painter->setPen( Qt::white );
        painter->drawText( rect, Qt::AlignCenter, mText );
        painter->restore();
      }

      QPixmap pixmap( const QSize &size, QIcon::Mode mode, QIcon::State state ) override
      {
        // the base class leaves the pixmap uninitialised around the tag
        QPixmap pm( size );
        pm.fill( Qt::transparent );
        QPainter painter( &pm );
        paint( &painter, QRect( QPoint( 0, 0 ), size ), mode, state );
        return pm;
      }

      QIconEngine *clone() const override { return new VlmFieldIconEngine( mText, mColor ); }
      QString key() const override { return QStringLiteral( "VlmFieldIconEngine" ); }

    private:
      QString mText;
      QColor mColor;
  };

  QString iconTextForType( QVariant::Type type )
  {
    switch ( type )
    {
      case QVariant::Int:
      case QVariant::UInt:
      case QVariant::LongLong:
      case QVariant::ULongLong:
        return QStringLiteral( "123" );
      case QVariant::Double:
        return QStringLiteral( "1.2" );
      case QVariant::String:
      case QVariant::Char:
        return QStringLiteral( "abc" );
      case QVariant::Bool:
        return QStringLiteral( "y/n" );
      case QVariant::Date:
        return QStringLiteral( "D" );
      case QVariant::Time:
        return QStringLiteral( "T" );
      case QVariant::DateTime:
        return QStringLiteral( "DT" );
      case QVariant::ByteArray:
        return QStringLiteral( "01" );
      case QVariant::List:
      case QVariant::StringList:
        return QStringLiteral( "[ ]" );
      case QVariant::Map:
        return QStringLiteral( "{ }" );
      default:
        return QStringLiteral( "?" );
    }
  }

  QColor iconColorForOrigin( VlmFields::FieldOrigin origin )
  {
    switch ( origin )
    {
      case VlmFields::OriginProvider:
        return QColor( 70, 110, 160 );
      case VlmFields::OriginJoin:
        return QColor( 60, 140, 80 );
      case VlmFields::OriginEdit:
        return QColor( 200, 120, 40 );
      case VlmFields::OriginExpression:
        return QColor( 140, 70, 160 );
      case VlmFields::OriginUnknown:
        break;
    }
    return QColor( 120, 120, 120 );
  }
} // namespace

QIcon VlmFields::iconForField( int fieldIdx ) const
{
  if ( !exists( fieldIdx ) )
    return QIcon();
  const Field &entry = d->fields.at( fieldIdx );
  // an expression field shows the expression sign whatever its type
  const QString text = entry.origin == OriginExpression ? QStringLiteral( "\u03b5" ) : iconTextForType( entry.field.type() );
  return QIcon( new VlmFieldIconEngine( text, iconColorForOrigin( entry.origin ) ) );
}

int VlmFields::indexFromName( const QString &fieldName ) const
{
  const int idx = d->nameToIndex.value( fieldName, -1 );
  if ( idx >= 0 && idx < d->fields.count() && d->fields.at( idx ).field.name() == fieldName )
    return idx;
  // a field renamed through writable item access is not in the lookup under its new name
  for ( int i = 0; i < d->fields.count(); ++i )
    if ( d->fields.at( i ).field.name() == fieldName )
      return i;
  return -1;
}

int VlmFields::lookupField( const QString &fieldName ) const
{
  const int exact = indexFromName( fieldName );
  if ( exact >= 0 )
    return exact;
  for ( int i = 0; i < d->fields.count(); ++i )
    if ( d->fields.at( i ).field.name().compare( fieldName, Qt::CaseInsensitive ) == 0 )
      return i;
  for ( int i = 0; i < d->fields.count(); ++i )
  {
    const QString alias = d->fields.at( i ).field.alias();
    if ( !alias.isEmpty() && alias.compare( fieldName, Qt::CaseInsensitive ) == 0 )
      return i;
  }
  return -1;
}

QStringList VlmFields::names() const
{
  QStringList result;
  result.reserve( d->fields.count() );
  for ( const Field &f : d->fields )
    result << f.field.name();
  return result;
}

QList<int> VlmFields::allAttributesList() const
{
  QList<int> result;
  for ( int i = 0; i < d->fields.count(); ++i )
    result << i;
  return result;
}

QList<VlmField> VlmFields::toList() const
{
  QList<VlmField> result;
  for ( const Field &f : d->fields )
    result << f.field;
  return result;
}

VlmField &VlmFields::operator[]( int i )
{
  // a field replaced in place may change its name: indexFromName checks the lookup's answer
  return d->fields[i].field;
}

const VlmField &VlmFields::operator[]( int i ) const
{
  return d->fields.at( i ).field;
}

bool VlmFields::operator==( const VlmFields &other ) const
{
  return d == other.d || d->fields == other.d->fields;
}
