#ifndef VLMABSTRACTLAYOUTITERATOR_H
#define VLMABSTRACTLAYOUTITERATOR_H

#include "velm_core.h"

#include <QString>

class VlmLayout;

/**
 * An abstract base class for layout based classes which can be exported by the layout
 * exporter in one run: an atlas, a report or an iterator written by a plug-in.
 */
class VELM_CORE_EXPORT VlmAbstractLayoutIterator
{
  public:
    virtual ~VlmAbstractLayoutIterator() = default;

    //! The layout to render for the current feature.
    virtual VlmLayout *layout() = 0;

    //! Called when rendering begins, before iterating; false when no iteration is available or needed.
    virtual bool beginRender() = 0;

    //! Ends the render and cleans up.
    virtual bool endRender() = 0;

    //! The number of features to iterate over.
    virtual int count() = 0;

    //! Moves to the next feature; false when there is none.
    virtual bool next() = 0;

    //! The file path for the current feature, from a base path and an extension.
    virtual QString filePath( const QString &baseFilePath, const QString &extension ) = 0;
};

#endif // VLMABSTRACTLAYOUTITERATOR_H
