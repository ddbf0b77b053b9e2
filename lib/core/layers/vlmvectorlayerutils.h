#ifndef VLMVECTORLAYERUTILS_H
#define VLMVECTORLAYERUTILS_H

#include "velm_core.h"
#include "vlmfeature.h"
#include "vlmfeatureid.h"
#include "vlmfeatureiterator.h"
#include "vlmfields.h"
#include "vlmgeometry.h"

#include <QMap>

#include <QList>
#include <QVariant>

#include "vlmfieldconstraints.h"

#include <QSet>
#include <QStringList>

class VlmExpressionContext;
class VlmFeedback;
class VlmProject;
class VlmVectorLayer;

//! Utilities of vector layers: values of fields and expressions, unique values, attribute matching.
class VELM_CORE_EXPORT VlmVectorLayerUtils
{
  public:
    /**
     * An iterator for the values of a field name or an expression over the layer's features
     * (the selected ones only with \a selectedOnly); \a ok is false when the expression is not valid.
     */
    static VlmFeatureIterator getValuesIterator( const VlmVectorLayer *layer, const QString &fieldOrExpression, bool &ok, bool selectedOnly );
    //! The values of a field name or an expression; \a ok is false when it is not valid.
    static QList<QVariant> getValues( const VlmVectorLayer *layer, const QString &fieldOrExpression, bool &ok,
                                      bool selectedOnly = false, VlmFeedback *feedback = nullptr );
    //! The numbers of a field name or an expression; null values are skipped and counted in \a nullCount.
    static QList<double> getDoubleValues( const VlmVectorLayer *layer, const QString &fieldOrExpression, bool &ok,
                                          bool selectedOnly = false, int *nullCount = nullptr, VlmFeedback *feedback = nullptr );
    //! Whether \a value occurs in field \a fieldIndex, ignoring the features \a ignoreIds.
    static bool valueExists( const VlmVectorLayer *layer, int fieldIndex, const QVariant &value, const VlmFeatureIds &ignoreIds = VlmFeatureIds() );
    //! A value of field \a fieldIndex that no feature has yet, based on \a seed.
    static QVariant createUniqueValue( const VlmVectorLayer *layer, int fieldIndex, const QVariant &seed = QVariant() );
    /**
     * A feature ready for insertion into \a layer (not inserted): the values of \a attributes
     * (field index to value) where given, else the provider's default values; a field with a
     * unique constraint gets a value that no feature has yet.
     */
    static VlmFeature createFeature( const VlmVectorLayer *layer, const VlmGeometry &geometry = VlmGeometry(),
                                     const QMap<int, QVariant> &attributes = QMap<int, QVariant>(),
                                     VlmExpressionContext *context = nullptr );
    //! Rearranges, drops or pads the attributes of \a feature to match \a fields, by field name.
    static void matchAttributesToFields( VlmFeature &feature, const VlmFields &fields );

    //! Which features were duplicated in which layers.
    class VELM_CORE_EXPORT VlmDuplicateFeatureContext
    {
      public:
        VlmDuplicateFeatureContext() = default;
        //! The layers that got duplicates.
        QList<VlmVectorLayer *> layers() const { return mDuplicatedFeatures.keys(); }
        //! The ids of the new features in \a layer.
        VlmFeatureIds duplicatedFeatures( VlmVectorLayer *layer ) const { return mDuplicatedFeatures.value( layer ); }
        //! Records the duplicated features of a layer.
        void setDuplicatedFeatures( VlmVectorLayer *layer, const VlmFeatureIds &ids ) { mDuplicatedFeatures[layer].unite( ids ); }

      private:
        QMap<VlmVectorLayer *, VlmFeatureIds> mDuplicatedFeatures;
    };

    /**
     * Duplicates \a feature into \a layer, and with \a depth 0 also the features of the
     * project's relations that refer to it (their copies refer to the copy); the copies get
     * default values and unique values as createFeature() gives them. Returns the new feature.
     */
    static VlmFeature duplicateFeature( VlmVectorLayer *layer, const VlmFeature &feature, VlmProject *project, int depth, VlmDuplicateFeatureContext &duplicateFeatureContext );

    /**
     * Features that fit \a layer made from \a feature: single geometries made multi-part (or
     * multi-part ones split into single parts), Z and M added as 0 or dropped, no geometry for
     * a layer without geometry, attributes matched to the layer's fields by name.
     */
    static QList<VlmFeature> makeFeatureCompatible( const VlmFeature &feature, const VlmVectorLayer *layer );
    //! makeFeatureCompatible() for each feature.
    static QList<VlmFeature> makeFeaturesCompatible( const QList<VlmFeature> &features, const VlmVectorLayer *layer );

    /**
     * Tests the attribute against the constraints of its field (only those of \a strength or
     * \a origin when set); \a errors receives a text for each failed constraint.
     */
    static bool validateAttribute( const VlmVectorLayer *layer, const VlmFeature &feature, int attributeIndex, QStringList &errors,
                                   VlmFieldConstraints::ConstraintStrength strength = VlmFieldConstraints::ConstraintStrengthNotSet,
                                   VlmFieldConstraints::ConstraintOrigin origin = VlmFieldConstraints::ConstraintOriginNotSet );
};

#endif // VLMVECTORLAYERUTILS_H
