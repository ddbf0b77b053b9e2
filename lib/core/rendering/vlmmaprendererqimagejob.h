#ifndef VLMMAPRENDERERQIMAGEJOB_H
#define VLMMAPRENDERERQIMAGEJOB_H

#include "velm_core.h"
#include "vlmmaprendererjob.h"

#include <QImage>

/**
 * Base of the rendering jobs that draw into an image; renderedImage() may be asked while
 * the job is still active to get an intermediate result.
 */
class VELM_CORE_EXPORT VlmMapRendererQImageJob : public VlmMapRendererJob
{
    Q_OBJECT

  public:
    explicit VlmMapRendererQImageJob( const VlmMapSettings &settings )
      : VlmMapRendererJob( settings )
    {}

    //! The preview or resulting image.
    virtual QImage renderedImage() = 0;
};

#endif // VLMMAPRENDERERQIMAGEJOB_H
