#ifndef VLMLABELINGRESULTS_H
#define VLMLABELINGRESULTS_H

#include "velm_core.h"
#include "vlmdeletionnotice.h"
#include "vlmlabelposition.h"

#include <QList>

#include <memory>

class VlmLabelSearchTree;

/**
 * The results of the labeling engine of one rendering: which labels were placed where.
 * Jobs hand it over once through takeLabelingResults(); whoever takes it deletes it. It tells
 * of its deletion (VlmDeletionNotice), for a binding that handed it to the library's caller.
 */
class VELM_CORE_EXPORT VlmLabelingResults : public VlmDeletionNotice
{
  public:
    VlmLabelingResults();
    virtual ~VlmLabelingResults();

    //! Copies of the labels at the map position.
    QList<VlmLabelPosition> labelsAtPosition( const VlmPointXY &p ) const;
    //! Copies of the labels within (overlapping) the map rectangle.
    QList<VlmLabelPosition> labelsWithinRect( const VlmRectangle &r ) const;

    //! Adds a placed label (used by the engine).
    void addLabel( const VlmLabelPosition &position );
    //! The number of labels held.
    int count() const { return mCount; }

  private:
    VlmLabelingResults( const VlmLabelingResults & ) = delete;
    VlmLabelingResults &operator=( const VlmLabelingResults & ) = delete;

    std::unique_ptr<VlmLabelSearchTree> mLabelSearchTree;
    int mCount = 0;
};

#endif // VLMLABELINGRESULTS_H
