#include "sharedtypes.h"

void registerSharedMetaTypes()
{
    qRegisterMetaType<ScreenShotData>("ScreenShotData");
    qRegisterMetaType<ScreenShotData>("ScreenShotData&");
    qRegisterMetaType<QVector<OCRTextData>>("QVector<OCRTextData>");
    qRegisterMetaType<VideoPreviewImageItem>("VideoPreviewImageItem");
    qRegisterMetaType<OCRTextData>("OCRTextData");
    qRegisterMetaType<OCRTask>("OCRTask");
    qRegisterMetaType<AppItemInfo>("AppItemInfo");
    qRegisterMetaType<ActiveAppInfo>("ActiveAppInfo");
    qRegisterMetaType<QVector<ActiveAppInfo>>("QVector<ActiveAppInfo>");
    qRegisterMetaType<SearchQuery>("SearchQuery");
    qRegisterMetaType<DayFrameImage>("DayFrameImage");
    qRegisterMetaType<QVector<float>>("QVector<float>");
    qRegisterMetaType<QVector<ScreenShotData>>("QVector<ScreenShotData>");
}
