#ifndef VLMVECTORLAYERTOOLS_H
#define VLMVECTORLAYERTOOLS_H

#include "velm_core.h"
#include "vlmfeature.h"
#include "vlmfeaturerequest.h"
#include "vlmgeometry.h"
#include "vlmvectordataprovider.h"

#include <QObject>

class VlmVectorLayer;

/**
 * The operations on vector layers that the library asks the application to carry out: adding
 * a feature, starting and ending editing, saving edits, copying and moving features. The
 * application supplies the implementation (a Python subclass, for instance); the library
 * only calls it.
 */
class VELM_CORE_EXPORT VlmVectorLayerTools : public QObject
{
    Q_OBJECT

  public:
    VlmVectorLayerTools() = default;

    /**
     * Adds a new feature to \a layer, starting from \a defaultValues (attribute index to value)
     * and \a defaultGeometry; the added feature is written into \a feature when one is given.
     */
    virtual bool addFeature( VlmVectorLayer *layer, const QMap<int, QVariant> &defaultValues = QMap<int, QVariant>(),
                             const VlmGeometry &defaultGeometry = VlmGeometry(), VlmFeature *feature = nullptr ) const = 0;
    //! Switches \a layer into editing mode after checking that its provider can edit.
    virtual bool startEditing( VlmVectorLayer *layer ) const = 0;
    //! Ends the editing session of \a layer with a commit; \a allowCancel offers a cancel choice.
    virtual bool stopEditing( VlmVectorLayer *layer, bool allowCancel = true ) const = 0;
    //! Commits the edits of \a layer and keeps the editing session open.
    virtual bool saveEdits( VlmVectorLayer *layer ) const = 0;

    /**
     * Copies the features of \a layer that \a request selects and translates the copies by
     * \a dx, \a dy; afterwards \a request selects the copies. True when every feature could be
     * copied; otherwise \a errorMsg (when given) says what failed.
     */
    virtual bool copyMoveFeatures( VlmVectorLayer *layer, VlmFeatureRequest &request, double dx = 0, double dy = 0,
                                   QString *errorMsg = nullptr ) const;
};

#endif // VLMVECTORLAYERTOOLS_H
