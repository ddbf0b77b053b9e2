#ifndef VLMCONVERSIONPROBE_H
#define VLMCONVERSIONPROBE_H

#include "velm_core.h"
#include "velm.h"
#include "vlmconversionprobevalue.h"
#include "vlmfeatureid.h"
#include "vlmtolerance.h"

#include <QColor>
#include <QDateTime>
#include <QDomNode>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMenu>
#include <QNetworkProxyFactory>
#include <QPair>
#include <QPointF>
#include <QSet>
#include <QSslCertificate>
#include <QSslError>
#include <QStringList>
#include <QVariant>
#include <QVector>

/**
 * Internal: takes and gives back container types, so that every family of container
 * conversions of the bindings can be driven from Python before the classes that use them
 * exist. The static members return their argument unchanged (both directions of a
 * conversion in one call); the object holds pointers to values for the pointer families and
 * deletes the values it adopted; the two virtual hooks let the library receive containers from
 * a Python reimplementation.
 */
class VELM_CORE_EXPORT VlmConversionProbe
{
  public:
    VlmConversionProbe() = default;
    VlmConversionProbe( const VlmConversionProbe & ) = delete;
    VlmConversionProbe &operator=( const VlmConversionProbe & ) = delete;
    virtual ~VlmConversionProbe();

    // value lists
    static QList<QColor> colors( const QList<QColor> &list ) { return list; }
    static QList<QDomNode> domNodes( const QList<QDomNode> &list ) { return list; }
    static QList<QPointF> points( const QList<QPointF> &list ) { return list; }
    static QList<QString> strings( const QList<QString> &list ) { return list; }
    static QList<VlmConversionProbeValue> values( const QList<VlmConversionProbeValue> &list ) { return list; }
    static QList<VlmTolerance::UnitType> units( const QList<VlmTolerance::UnitType> &list ) { return list; }

    //! Number of colours in \a list, or -1 for a null list.
    static int colorCount( const QList<QColor> *list ) { return list ? list->size() : -1; }

    // value vectors and sets
    static QVector<QDomNode> domNodeVector( const QVector<QDomNode> &vector ) { return vector; }
    static QVector<QStringList> rows( const QVector<QStringList> &vector ) { return vector; }
    static QVector<VlmConversionProbeValue> valueVector( const QVector<VlmConversionProbeValue> &vector ) { return vector; }
    static QSet<QString> stringSet( const QSet<QString> &set ) { return set; }
    static QSet<QVariant> variantSet( const QSet<QVariant> &set ) { return set; }
    static QSet<QDateTime> dateTimeSet( const QSet<QDateTime> &set ) { return set; }
    static QSet<QVariant::Type> variantTypeSet( const QSet<QVariant::Type> &set ) { return set; }

    // enumeration lists
    static QList<QSslError::SslError> sslErrors( const QList<QSslError::SslError> &list ) { return list; }
    static QList<Velm::MessageLevel> messageLevels( const QList<Velm::MessageLevel> &list ) { return list; }

    // integer lists and sets
    static QList<long> longs( const QList<long> &list ) { return list; }
    static QList<qint64> int64s( const QList<qint64> &list ) { return list; }
    static QSet<int> intSet( const QSet<int> &set ) { return set; }
    static QSet<qint64> int64Set( const QSet<qint64> &set ) { return set; }
    static VlmFeatureIds featureIds( const VlmFeatureIds &ids ) { return ids; }

    // nested containers
    static QVector<QVector<QVariant> > table( const QVector<QVector<QVariant> > &rows ) { return rows; }
    static QVector<QVector<VlmConversionProbeValue> > rings( const QVector<QVector<VlmConversionProbeValue> > &rings ) { return rings; }
    static QVector<QVector<QVector<VlmConversionProbeValue> > > parts( const QVector<QVector<QVector<VlmConversionProbeValue> > > &parts ) { return parts; }
    static QList<QList<VlmConversionProbeValue> > levels( const QList<QList<VlmConversionProbeValue> > &levels ) { return levels; }
    static QMap<QString, QList<VlmConversionProbeValue> > sources( const QMap<QString, QList<VlmConversionProbeValue> > &sources ) { return sources; }
    static QMap<qint64, QMap<int, QVariant> > changedAttributes( const QMap<qint64, QMap<int, QVariant> > &changes ) { return changes; }

    // colour and name pair lists
    static QList<QPair<QColor, QString> > namedColors( const QList<QPair<QColor, QString> > &list ) { return list; }
    static QList<QPair<QString, QColor> > legendColors( const QList<QPair<QString, QColor> > &list ) { return list; }

    // value maps
    static QMap<QString, QString> stringMap( const QMap<QString, QString> &map ) { return map; }
    static QHash<QString, QString> stringHash( const QHash<QString, QString> &hash ) { return hash; }
    static QMap<QString, QStringList> stringListMap( const QMap<QString, QStringList> &map ) { return map; }
    static QMap<QString, QSslCertificate> certificateMap( const QMap<QString, QSslCertificate> &map ) { return map; }
    static QMap<QString, VlmConversionProbeValue> valueMap( const QMap<QString, VlmConversionProbeValue> &map ) { return map; }
    static QMap<VlmTolerance::UnitType, QString> unitNames( const QMap<VlmTolerance::UnitType, QString> &map ) { return map; }

    // integer-keyed maps
    static QMap<int, QString> intStringMap( const QMap<int, QString> &map ) { return map; }
    static QHash<int, QString> intStringHash( const QHash<int, QString> &hash ) { return hash; }
    static QMap<int, VlmConversionProbeValue> intValueMap( const QMap<int, VlmConversionProbeValue> &map ) { return map; }
    static QMap<QString, int> stringIntMap( const QMap<QString, int> &map ) { return map; }

    // feature-id keyed maps
    static QMap<VlmFeatureId, QString> idStringMap( const QMap<VlmFeatureId, QString> &map ) { return map; }
    static QMap<qint64, VlmConversionProbeValue> idValueMap( const QMap<qint64, VlmConversionProbeValue> &map ) { return map; }

    // special conversions
    //! A multimap made by inserting the pairs (keysAndValues[0], keysAndValues[1]), ... in order.
    static QMultiMap<QString, QString> multiMap( const QStringList &keysAndValues );
    //! Number of values in \a map.
    static int multiMapSize( const QMultiMap<QString, QString> &map ) { return map.size(); }
    static QMap<QPair<QString, QString>, VlmConversionProbeValue> pairKeyedMap( const QMap<QPair<QString, QString>, VlmConversionProbeValue> &map ) { return map; }

    // a list of pointers to const
    static QList<const VlmConversionProbe *> probes( const QList<const VlmConversionProbe *> &probes ) { return probes; }

    // pointer containers: the object keeps the pointers it is given and does not own them
    void setPointerList( const QList<VlmConversionProbeValue *> &values ) { mPointers = values; }
    QList<VlmConversionProbeValue *> pointerList() const { return mPointers; }
    void setPointerSet( const QSet<VlmConversionProbeValue *> &values ) { mPointers = values.values(); }
    QSet<VlmConversionProbeValue *> pointerSet() const;
    static QList<QMenu *> menus( const QList<QMenu *> &menus ) { return menus; }
    static QList<QNetworkProxyFactory *> proxyFactories( const QList<QNetworkProxyFactory *> &factories ) { return factories; }

    void setPointerVector( const QVector<VlmConversionProbeValue *> &values ) { mPointers = values.toList(); }
    QVector<VlmConversionProbeValue *> pointerVector() const { return mPointers.toVector(); }
    void setPointerMap( const QMap<QString, VlmConversionProbeValue *> &values ) { mPointerMap = values; }
    QMap<QString, VlmConversionProbeValue *> pointerMap() const { return mPointerMap; }
    void setPointerHash( const QHash<QString, VlmConversionProbeValue *> &values );
    //! The pointer map as a hash; its values reach Python as new objects that Python owns.
    QHash<QString, VlmConversionProbeValue *> pointerHashCopies() const;
    //! The pointers as a map from their position to the value; it reaches Python as copies.
    QMap<qint64, VlmConversionProbeValue *> pointerIdMap() const;
    //! Number of pointers held (null pointers included).
    int pointerCount() const { return mPointers.size(); }
    //! Value of the object at \a index, or -1 for a null pointer.
    int pointerValue( int index ) const;

    //! Takes ownership of \a values: they are deleted with this object.
    void adoptValues( const QVector<VlmConversionProbeValue *> &values );
    //! Number of adopted values.
    int adoptedCount() const { return mAdopted.size(); }

    // variants of values
    //! A variant made by the value's own conversion.
    static QVariant variantOf( const VlmConversionProbeValue &value ) { return value; }
    //! The value that \a variant holds, or -1 when it holds no VlmConversionProbeValue.
    static int valueInVariant( const QVariant &variant )
    {
      return variant.userType() == qMetaTypeId<VlmConversionProbeValue>() ? variant.value<VlmConversionProbeValue>().value() : -1;
    }

    // virtual hooks, called by the library through the call* members
    //! The library's implementation returns red and blue.
    virtual QList<QColor> colorsHook() const;
    //! The library's implementation returns the ids 1 and 2.
    virtual QSet<qint64> idsHook() const;
    //! The library's implementation returns the number of values.
    virtual int countHook( const QList<VlmConversionProbeValue> &values ) const { return values.size(); }

    QList<QColor> callColorsHook() const { return colorsHook(); }
    QSet<qint64> callIdsHook() const { return idsHook(); }
    int callCountHook( const QList<VlmConversionProbeValue> &values ) const { return countHook( values ); }

    //! A container held as a public attribute.
    QSet<QString> names;

  private:
    QList<VlmConversionProbeValue *> mPointers;
    QMap<QString, VlmConversionProbeValue *> mPointerMap;
    QList<VlmConversionProbeValue *> mAdopted;
};

#endif // VLMCONVERSIONPROBE_H
