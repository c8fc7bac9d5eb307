// The third-party libraries, used the way the modules use them: tinyxml2
// through the module that exports it, PortAudio's MME host API, and
// OpenCV's C interface on image headers over our own pixel buffers.
#include <gtest/gtest.h>

#include <windows.h>

#include <opencv2/core/core_c.h>
#include <opencv2/imgproc/imgproc_c.h>
#include <portaudio.h>
#include <tinyxml2.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

TEST(Tinyxml2, ParsesWithTheClassesTheHostModuleExports) {
  tinyxml2::XMLDocument doc;
  ASSERT_EQ(doc.Parse("<oculant><x64><Client rate=\"500\">C:\\eye\\client.exe</Client></x64></oculant>"),
            tinyxml2::XML_SUCCESS);
  const tinyxml2::XMLElement* client =
      doc.FirstChildElement("oculant")->FirstChildElement("x64")->FirstChildElement("Client");
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(client->IntAttribute("rate"), 500);
  EXPECT_EQ(client->Attribute("missing"), nullptr);
  EXPECT_STREQ(client->GetText(), "C:\\eye\\client.exe");

  tinyxml2::XMLDocument broken;
  EXPECT_EQ(broken.Parse("<a><b></a>"), tinyxml2::XML_ERROR_MISMATCHED_ELEMENT);

  // The classes come from the host module, not from a copy in this program.
  HMODULE host = GetModuleHandleW(L"deps_xml_host.dll");
  ASSERT_NE(host, nullptr);
  EXPECT_NE(GetProcAddress(host, "_ZN8tinyxml211XMLDocumentC1EbNS_10WhitespaceE"), nullptr);
}

TEST(PortAudio, FindsMmeOutputDevices) {
  ASSERT_EQ(Pa_Initialize(), paNoError);
  struct Terminate {
    ~Terminate() { Pa_Terminate(); }
  } terminate;

  // MME is the only host API built in.
  EXPECT_EQ(Pa_GetHostApiCount(), 1);
  const PaHostApiIndex mme = Pa_HostApiTypeIdToHostApiIndex(paMME);
  ASSERT_GE(mme, 0);
  const PaHostApiInfo* api = Pa_GetHostApiInfo(mme);
  ASSERT_NE(api, nullptr);

  int outputs = 0;
  for (int i = 0; i < api->deviceCount; ++i) {
    const PaDeviceInfo* device = Pa_GetDeviceInfo(Pa_HostApiDeviceIndexToDeviceIndex(mme, i));
    ASSERT_NE(device, nullptr);
    if (device->maxOutputChannels > 0) ++outputs;
  }
  EXPECT_GE(outputs, 1);

  ASSERT_NE(api->defaultOutputDevice, paNoDevice);
  const PaDeviceInfo* out = Pa_GetDeviceInfo(api->defaultOutputDevice);
  PaStreamParameters params{api->defaultOutputDevice, 1, paFloat32, 0.0, nullptr};
  EXPECT_EQ(Pa_IsFormatSupported(nullptr, &params, out->defaultSampleRate), paFormatIsSupported);
}

// A 3 x 2 8-bit image with a padded row step of 4, over a caller's buffer.
struct Image8 {
  std::array<std::uint8_t, 8> pixels{};
  IplImage header;
  Image8() {
    cvInitImageHeader(&header, cvSize(3, 2), IPL_DEPTH_8U, 1, IPL_ORIGIN_TL, 4);
    cvSetData(&header, pixels.data(), 4);
  }
  std::vector<int> rows() const {
    return {pixels[0], pixels[1], pixels[2], pixels[4], pixels[5], pixels[6]};
  }
};

TEST(OpenCvC, FlipsAroundEachAxis) {
  struct Case {
    int code;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {-1, {6, 5, 4, 3, 2, 1}},
      {0, {4, 5, 6, 1, 2, 3}},
      {1, {3, 2, 1, 6, 5, 4}},
  };
  for (const Case& c : cases) {
    Image8 src, dst;
    src.pixels = {1, 2, 3, 0, 4, 5, 6, 0};
    cvFlip(&src.header, &dst.header, c.code);
    EXPECT_EQ(dst.rows(), c.expected) << "flip code " << c.code;
  }
}

TEST(OpenCvC, ScalesToFloatAndResizesNearest) {
  Image8 src;
  src.pixels = {0, 51, 255, 0, 102, 153, 204, 0};

  std::array<float, 6> scaled{};
  IplImage scaledHeader;
  cvInitImageHeader(&scaledHeader, cvSize(3, 2), IPL_DEPTH_32F, 1, IPL_ORIGIN_TL, 4);
  cvSetData(&scaledHeader, scaled.data(), 3 * sizeof(float));
  cvConvertScale(&src.header, &scaledHeader, 1.0 / 255, 0);
  EXPECT_FLOAT_EQ(scaled[0], 0.0f);
  EXPECT_FLOAT_EQ(scaled[1], 0.2f);
  EXPECT_FLOAT_EQ(scaled[2], 1.0f);
  EXPECT_FLOAT_EQ(scaled[5], 0.8f);

  // Doubling each side with nearest neighbour repeats every pixel 2 x 2.
  std::array<float, 24> resized{};
  CvMat resizedHeader = cvMat(4, 6, CV_32FC1, resized.data());
  cvResize(&scaledHeader, &resizedHeader, CV_INTER_NN);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) {
      EXPECT_FLOAT_EQ(resized[y * 6 + x], scaled[(y / 2) * 3 + x / 2]) << x << "," << y;
    }
  }

  // Failures arrive as exceptions, which the caller turns into its result code.
  EXPECT_THROW(cvResize(&src.header, &scaledHeader, CV_INTER_NN), cv::Exception);
}

}  // namespace
