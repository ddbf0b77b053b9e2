#ifndef VLMCOORDINATETRANSFORMCONTEXT_H
#define VLMCOORDINATETRANSFORMCONTEXT_H

#include "velm_core.h"
#include "vlmdatumtransform.h"

#include <QDomElement>
#include <QMap>
#include <QPair>
#include <QSharedDataPointer>
#include <QString>
#include <QStringList>

class VlmCoordinateReferenceSystem;
class VlmReadWriteContext;
class VlmCoordinateTransformContextPrivate;

/**
 * Which datum transforms to use between pairs of reference systems (by authority id).
 */
class VELM_CORE_EXPORT VlmCoordinateTransformContext
{
  public:
    VlmCoordinateTransformContext();
    ~VlmCoordinateTransformContext();
    VlmCoordinateTransformContext( const VlmCoordinateTransformContext &rhs );
    VlmCoordinateTransformContext &operator=( const VlmCoordinateTransformContext &rhs );

    bool operator==( const VlmCoordinateTransformContext &rhs ) const;
    bool operator!=( const VlmCoordinateTransformContext &rhs ) const { return !( *this == rhs ); }

    //! Removes all stored transform information.
    void clear();

    //! The stored datum transforms, keyed by (source, destination) authority ids.
    QMap<QPair<QString, QString>, VlmDatumTransform::TransformPair> sourceDestinationDatumTransforms() const;

    //! Stores the datum transforms for a pair of systems (-1: none); false for invalid systems.
    bool addSourceDestinationDatumTransform( const VlmCoordinateReferenceSystem &sourceCrs, const VlmCoordinateReferenceSystem &destinationCrs,
        int sourceTransformId, int destinationTransformId );

    void removeSourceDestinationDatumTransform( const VlmCoordinateReferenceSystem &sourceCrs, const VlmCoordinateReferenceSystem &destinationCrs );

    bool hasTransform( const VlmCoordinateReferenceSystem &source, const VlmCoordinateReferenceSystem &destination ) const;

    //! The datum transforms to use from \a source to \a destination (-1 for none).
    VlmDatumTransform::TransformPair calculateDatumTransforms( const VlmCoordinateReferenceSystem &source, const VlmCoordinateReferenceSystem &destination ) const;

    //! Reads the context from \a element; \a missingTransforms receives transforms that are unknown here.
    bool readXml( const QDomElement &element, const VlmReadWriteContext &context, QStringList &missingTransforms );

    //! Writes the context into \a element.
    void writeXml( QDomElement &element, const VlmReadWriteContext &context ) const;

    void readSettings();
    void writeSettings();

  private:
    QSharedDataPointer<VlmCoordinateTransformContextPrivate> d;
};

#endif // VLMCOORDINATETRANSFORMCONTEXT_H
